// The typed states the layers above the link keep in a connection's context: one per type and
// context, made on first use, gone with the context; a state whose making reaches into another
// layer's state (a session subscribing to the layer below) finds both where they belong.
#include <gtest/gtest.h>

#include "link/state.h"

namespace {

using vorlex::link::Context;
using vorlex::link::LayerState;

int g_destroyed = 0;

struct Lower final : LayerState {
  ~Lower() override { ++g_destroyed; }
  int value = 1;
};

// Made from the context: it reaches the lower state at once. Its type is used first, so that its
// slot comes before the lower one's and making it grows the context's table of states.
struct Upper final : LayerState {
  explicit Upper(Context& c) : lower(c.State<Lower>()) {}
  ~Upper() override { ++g_destroyed; }
  Lower& lower;
};

TEST(LayerState, AStateMadeWhileAnotherIsMadeLandsInItsOwnSlot) {
  Context c;
  Upper& upper = c.State<Upper>();
  EXPECT_EQ(&upper.lower, &c.State<Lower>());
  EXPECT_EQ(&upper, &c.State<Upper>());
  upper.lower.value = 7;
  EXPECT_EQ(c.State<Lower>().value, 7);
}

TEST(LayerState, EachContextHasItsOwnAndDestroysThem) {
  g_destroyed = 0;
  {
    Context a, b;
    a.State<Lower>().value = 5;
    EXPECT_EQ(b.State<Lower>().value, 1) << "made afresh for another connection";
    EXPECT_EQ(a.State<Lower>().value, 5) << "made once per connection";
    a.State<Upper>();
  }
  EXPECT_EQ(g_destroyed, 3);
}

}  // namespace
