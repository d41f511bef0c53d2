// The LV2 shell: an LV2 instance's calls translated into the instrument's operations.
//
// Threads, as LV2 defines them: instantiate, activate, deactivate, cleanup and the state
// interface's save and restore come from the host's main thread; connect_port and run from the
// audio thread (run never allocates, locks, waits or touches files). Restore may also come
// while run runs: the state goes in through the same hand-over as the VST 2.4 chunk, and the
// control ports are taken as they stand at the next block instead of being applied over it.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "gui/frame_editor.h"
#include "plugin/instrument.h"
#include "plugin/lv2/lv2_ports.h"

namespace korvel::lv2 {

class Plugin;

// The instrument's own editor for a UI (lv2_ui.cpp), as Plugin::editor makes it.
std::unique_ptr<FrameEditor> make_editor(IEditorHost* host, Instrument& instrument);

class Plugin {
 public:
  Plugin(double rate, const LV2_Feature* const* features);
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // False when the host lacks a feature the plug-in needs (urid:map).
  bool ready() const { return map_ != nullptr; }

  void connect_port(uint32_t port, void* data);
  void activate() { instrument_.resume(); }
  void deactivate() { instrument_.suspend(); }
  // Audio thread; noexcept, no allocation.
  void run(uint32_t frames) noexcept;

  // The state: the state text with the sound file paths made abstract by the host's map-path
  // feature when it has one.
  LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features);
  LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                           const LV2_Feature* const* features);

  // UI thread (the UI reaches the instance through instance-access): the UI is about to write
  // value to parameter id's control port for a change the plug-in made itself (the editor, a
  // program change, a state). run takes it from the port without applying it again.
  void expect_port_value(int id, float value) { echo_[static_cast<size_t>(id)].store(value, std::memory_order_release); }

  Instrument& instrument() { return instrument_; }

  // Makes the editor a UI shows, for the instance's instrument and a host to report to.
  using EditorFactory = std::unique_ptr<FrameEditor> (*)(IEditorHost* host, Instrument& instrument);
  // UI thread. The instance's editor, made by make at the first UI and kept for the instance's
  // life (the store notifies it from the audio thread: it must outlive every block); one UI
  // shows it at a time, host receiving its requests until release_editor.
  FrameEditor& editor(EditorFactory make, IEditorHost* host);
  // UI thread. The editor while one exists (tests reach its views through it).
  FrameEditor* current_editor() const { return editor_.get(); }
  // UI thread. The UI that showed the editor goes: the editor closes and reports to nobody.
  void release_editor();
  // UI thread. The editor's picture as a PNG file (the editor made by make when there is none
  // yet); false when not written.
  bool write_snapshot(EditorFactory make, const char* path, double scale);

 private:
  // The editor's requests to whichever UI shows it now.
  class EditorHost final : public IEditorHost {
   public:
    IEditorHost* target = nullptr;  // UI thread only
    void editBegins(int index) override {
      if (target) target->editBegins(index);
    }
    void editEnds(int index) override {
      if (target) target->editEnds(index);
    }
    bool resizeWindow(int width, int height) override { return target && target->resizeWindow(width, height); }
  };

  struct Uris {
    LV2_URID atom_blank, atom_object, atom_float, atom_double, atom_int, atom_long, atom_string;
    LV2_URID midi_event, time_position, time_bar, time_bar_beat, time_beat, time_beat_unit, time_beats_per_bar,
        time_beats_per_minute, time_speed, state_key, max_block_length, nominal_block_length, sample_rate;
  };

  void read_options(const LV2_Feature* const* features);
  void apply_controls() noexcept;
  void read_events(uint32_t frames) noexcept;
  void read_position(const LV2_Atom_Object* object) noexcept;
  // Moves the host time on by frames when the transport runs.
  void advance_time(uint32_t frames) noexcept;

  Instrument instrument_;
  LV2_URID_Map* map_ = nullptr;
  Uris uris_{};
  float* outputs_[2] = {nullptr, nullptr};
  const LV2_Atom_Sequence* events_ = nullptr;
  std::array<const float*, NUM_CONTROLS> controls_{};
  // The control values of the last block (audio thread only); a port that differs is applied.
  std::array<float, NUM_CONTROLS> last_{};
  // Values the UI writes for the plug-in's own changes (UI thread writes, audio thread reads).
  std::array<std::atomic<float>, NUM_CONTROLS> echo_;
  // Set by a restore (any thread), taken by run: the ports become the new baseline.
  std::atomic<bool> rebaseline_{false};
  vimble::HostTime time_;
  EditorHost editor_host_;
  std::unique_ptr<FrameEditor> editor_;  // goes before the instrument it shows
};

}  // namespace korvel::lv2
