// Store notifications reach the editor's views only when the editor delivers them.
#include "gui/listener_relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "synth/engine/synth.h"

namespace korvel::gui {
namespace {

using PI = vimble::ParamInfo;

// Counts its notifications and the thread they arrive on.
class Recorder : public vimble::ISynthParamListener {
 public:
  // listen_groups is the inherited field the store matches a broadcast's groups against: a
  // PG_Synth broadcast reaches this Recorder, not one made with PG_Patches. The id answers
  // param_id, which ties value changes of that parameter to the view.
  Recorder(int id, int groups) : id_(id) { listen_groups = groups; }
  int param_id() const override { return id_; }
  void synthParamsUpdated(int code) override {
    codes.push_back(code);
    // editor is taken when the Recorder is built on the test thread, so any call made on another
    // thread sets foreign_thread.
    if (std::this_thread::get_id() != editor) foreign_thread = true;
  }
  std::vector<int> codes;
  bool foreign_thread = false;
  std::thread::id editor = std::this_thread::get_id();

 private:
  int id_;
};

// A hundred writes to parameter 4 and one patches broadcast come from a host thread. The views
// hear nothing until deliver(), which gives rate a single PG_ValuesChanged refresh and patches its
// own PG_Patches code.
TEST(ListenerRelay, NotificationsFromOtherThreadsWaitForTheEditorsDelivery) {
  vimble::Synth synth;
  vimble::SynthParams& params = synth.params;
  ListenerRelay relay(params);
  Recorder rate(4, PI::PG_Synth), patches(360, PI::PG_Patches);
  relay.add(&rate);
  relay.add(&patches);

  // The host thread is joined before any check, so every store change has finished when the views
  // are inspected.
  std::thread host([&] {
    for (int i = 0; i < 100; ++i) params.setNormalValue(4, i / 100.0);  // automation
    params.broadcastListeners(PI::PG_Patches);
  });
  host.join();
  EXPECT_TRUE(rate.codes.empty());
  EXPECT_TRUE(relay.pending());
  relay.deliver();
  ASSERT_EQ(rate.codes.size(), 1u) << "a hundred changes, one refresh";
  EXPECT_EQ(rate.codes[0], PI::PG_ValuesChanged);
  EXPECT_EQ(patches.codes, std::vector<int>{PI::PG_Patches});
  EXPECT_FALSE(rate.foreign_thread);
  EXPECT_FALSE(relay.pending());
  // With nothing pending, a second deliver calls no view.
  relay.deliver();
  EXPECT_EQ(rate.codes.size(), 1u) << "nothing new";

  // A broadcast keeps to the groups of each view; codes of several notifications are or-ed.
  params.broadcastListeners(PI::PG_Synth);
  // Both broadcasts wait for one deliver: rate gets PG_Synth | PG_ValuesChanged in one call, while
  // patches listens only to PG_Patches and keeps its single earlier code.
  params.broadcastListeners(PI::PG_Synth | PI::PG_ValuesChanged);
  relay.deliver();
  EXPECT_EQ(rate.codes.back(), PI::PG_Synth | PI::PG_ValuesChanged);
  EXPECT_EQ(patches.codes.size(), 1u);
}

TEST(ListenerRelay, AClosedEditorHearsNothingAndReopeningKeepsTheRegistry) {
  vimble::Synth synth;
  vimble::SynthParams& params = synth.params;
  ListenerRelay relay(params);
  {
    Recorder first(4, PI::PG_Synth);
    relay.add(&first);
    params.setNormalValue(4, 0.3);
    // The views are detached while first still exists, so the later deliver has no view to call.
    relay.detach();  // the editor closes: its views go
  }
  // A copy of the store's listener list, to show that re-adding a view registers nothing new.
  const auto registry = params.listeners();
  params.setNormalValue(4, 0.6);
  relay.deliver();  // nobody to call

  Recorder second(4, PI::PG_Synth);
  relay.add(&second);
  EXPECT_EQ(params.listeners(), registry) << "the same stand-in answers again";
  relay.deliver();
  EXPECT_TRUE(second.codes.empty()) << "what arrived while closed is dropped";
  params.setNormalValue(4, 0.7);
  relay.deliver();
  EXPECT_EQ(second.codes.size(), 1u);
}

// Destroying the relay removes its single entry from the store, and a later value change finds no
// listener.
TEST(ListenerRelay, TheRelayLeavesTheStoreWhenItGoes) {
  vimble::Synth synth;
  {
    ListenerRelay relay(synth.params);
    Recorder view(4, PI::PG_Synth);
    relay.add(&view);
    // The relay stands in the store once, not once per view.
    EXPECT_EQ(synth.params.listeners().size(), 1u);
  }
  EXPECT_TRUE(synth.params.listeners().empty());
  synth.params.setNormalValue(4, 0.5);
}

}  // namespace
}  // namespace korvel::gui
