// What assistive technology gets from a control's accessible object once the
// window it belongs to has gone: a screen reader may hold such an object and
// ask it anything; the answers are those of an object that is no more.
#include <gtest/gtest.h>

#include <atk/atk.h>

#include "GtkFormLayout.h"

namespace {

TEST(AccessibleElement, AnObjectWhoseWindowHasGoneAnswersAsDefunct) {
  AtkObject* element = NewElementAccessible(nullptr, 2);
  ForgetElementOwner(element);

  EXPECT_EQ(atk_object_get_index_in_parent(element), -1);
  EXPECT_STREQ(atk_object_get_name(element), "");
  AtkStateSet* states = atk_object_ref_state_set(element);
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
  EXPECT_FALSE(atk_state_set_contains_state(states, ATK_STATE_SHOWING));
  g_object_unref(states);
  gint x = -1, y = -1, width = -1, height = -1;
  atk_component_get_extents(ATK_COMPONENT(element), &x, &y, &width, &height, ATK_XY_SCREEN);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(element)), 0);
  EXPECT_EQ(atk_action_get_name(ATK_ACTION(element), 0), nullptr);
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(element), 0));
  g_object_unref(element);
}

}  // namespace
