// Store notifications handed over to the editor's thread: the store may notify from the audio
// thread (a MIDI program change applies a patch) or a host thread (automation), but views are
// touched only on the editor's thread.
//
//   ListenerRelay relay(params);
//   relay.add(view);        // editor thread: the store now notifies the relay's stand-in
//   ...                     // any thread: params.setNormalValue(4, 0.5) marks the stand-in
//   relay.deliver();        // editor thread (idle): view->synthParamsUpdated(code)
//   relay.detach();         // editor thread (close): views gone, stand-ins stay registered
//
// Hand-over: each stand-in is registered with the store under its view's id and keeps the
// notification codes that arrived since the last delivery in one atomic word (codes are bit
// sets, so they are or-ed together); delivery exchanges the word with 0 and calls the view
// with what it held. Marking never allocates, locks or waits. The stand-ins stay registered
// for the relay's whole life, so closing and reopening the editor does not change the store's
// listener registry while another thread may be notifying: only ids new to the relay are
// added (normally at the first open).
#pragma once

#include <atomic>
#include <map>
#include <memory>

#include "synth/params/synth_params.h"

namespace korvel::gui {

class ListenerRelay {
 public:
  explicit ListenerRelay(vimble::SynthParams& params);
  ~ListenerRelay();
  ListenerRelay(const ListenerRelay&) = delete;
  ListenerRelay& operator=(const ListenerRelay&) = delete;

  // Editor thread. The store's notifications for view's id (and its groups) reach view at the
  // next delivery. A later view with the same id replaces the earlier one, as in the store.
  void add(vimble::ISynthParamListener* view);
  // Editor thread. Calls every view that was notified since the last delivery, once, with the
  // codes of its notifications or-ed together; in the order of the ids.
  void deliver();
  // Editor thread. Forgets every view (they are about to be destroyed) and what was pending;
  // notifications until the next add are dropped.
  void detach();
  // True when a notification waits for delivery (any thread).
  bool pending() const noexcept;

 private:
  class StandIn;
  vimble::SynthParams& params_;
  std::map<int, std::unique_ptr<StandIn>> stand_ins_;  // by listener id; editor thread only
};

}  // namespace korvel::gui
