/*
 * Goes through two fixed settings, GDK_GL first, and returns in that order those for which userSet
 * answers false.
 */
#include "EngineSetup.h"

std::vector<EnvironmentSetting> GlLeftOut(const std::function<bool(const std::string& name)>& userSet) {
  std::vector<EnvironmentSetting> settings;
  for (EnvironmentSetting setting : {EnvironmentSetting{"GDK_GL", "disable"},
                                     EnvironmentSetting{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}) {
    if (!userSet(setting.Name)) settings.push_back(std::move(setting));
  }
  return settings;
}
