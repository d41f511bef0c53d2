ardour {
  ["type"]    = "dsp",
  name        = "Vimble Test Phrase",
  category    = "Utility",
  license     = "MIT",
  description = [[Plays a fixed phrase of notes from the transport position, so a render of the session always gets the same notes.]]
}

-- note, on, off (seconds from the session start)
local phrase = { { 60, 0.0, 2.0 }, { 64, 0.5, 2.5 }, { 67, 1.0, 3.0 } }

function dsp_ioconfig ()
  return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_run (_, _, n_samples)
  if not Session:transport_rolling () then return end
  local rate = Session:nominal_sample_rate ()
  local from = Session:transport_sample ()
  local events = {}
  for _, n in ipairs (phrase) do
    for _, e in ipairs ({ { n[2], 0x90, 100 }, { n[3], 0x80, 0 } }) do
      local at = math.floor (e[1] * rate) - from
      if at >= 0 and at < n_samples then
        events[#events + 1] = { time = at + 1, data = { e[2], n[1], e[3] } }
      end
    end
  end
  table.sort (events, function (a, b) return a.time < b.time end)
  for i, e in ipairs (events) do midiout[i] = e end
end
