// The processes below this one, as the kernel lists them. The supervisor
// and the launcher are each single-threaded and a subreaper: whatever their
// children leave behind comes to them as it goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <vector>

// This process's own children: its one thread's list is all of them. A child
// that has not been waited for keeps its number, so none of these can be
// another process's by the time it is signalled.
std::vector<pid_t> OwnChildren();

// Every process below this one: its children and theirs, as the kernel lists
// each thread's children.
std::vector<pid_t> EverythingBelow();

// Reaps what has ended below this process, but the one to keep (0: none)
// and the one to spare: true once the one to keep has ended, which is left
// for the caller to wait for, so that its number stays its own meanwhile.
bool ReapAllBut(pid_t keep, pid_t spare = 0);

// Ends everything below this process but the one to keep: its children, then
// what they leave behind, which comes to this process as they go, until
// nothing else is left or the time is up. A process that does not end when
// killed (one in uninterruptible sleep, as on a file system that hangs) is
// not waited for past that time: it is left to the system, and returned.
std::vector<pid_t> EndEverythingBelowBut(pid_t keep, std::chrono::steady_clock::time_point by);
