// The store's view of its engine: whether it plays, the play position, the installed sound and
// the MIDI state. Compiled with the engine, so that the rest of the store needs none of it.
#include "synth/engine/synth.h"
#include "synth/params/synth_params.h"

namespace korvel::vimble {

bool SynthParams::is_playing() const noexcept { return synth.stream.state > 3; }

uint64_t SynthParams::sound_play_pos() const noexcept {
  const double pos = synth.stream.pos;
  return pos > 0 ? static_cast<uint64_t>(pos) : 0;
}

std::shared_ptr<audio::SoundPack> SynthParams::soundpack() const { return synth.stream.sound; }

const audio::SoundPack* SynthParams::installed_sound() const noexcept { return synth.stream.sound.get(); }

const MidiStatus& SynthParams::midi() const noexcept { return synth.midi; }

}  // namespace korvel::vimble
