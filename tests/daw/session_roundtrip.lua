-- The plug-in in a headless session, one step per run (STEP): "create" makes the session (four
-- seconds long) with a MIDI track playing the plug-in, a Lua note source in front of it playing a
-- fixed phrase, and puts the state to test into the plug-in's saved state; "resave" loads the
-- session and saves it again, so the plug-in's state goes through its own save and restore. Run
-- by ardour_session.sh, which sets the environment, renders with ardour7-export and compares.
local dir = os.getenv ("SESSION_DIR")
local name = "vimble"
local uri = os.getenv ("PLUGIN_ID")
local kind = ARDOUR.PluginType.LV2
local state_file = os.getenv ("PLUGIN_STATE")
local step = os.getenv ("STEP")
local rate = 44100

local function read (path)
  local f = assert (io.open (path, "rb"))
  local text = f:read ("a")
  f:close ()
  return text
end

local function write (path, text)
  local f = assert (io.open (path, "wb"))
  f:write (text)
  f:close ()
end

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")

if step == "create" then
-- a new session: the track, the note source and the plug-in
local s = assert (create_session (dir, name, rate), "cannot create the session")
local tracks = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
  ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, ARDOUR.PluginInfo (), nil, nil, 1,
  "synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert (tracks:size () == 1, "no MIDI track")
local track = tracks:front ()
local plugin = ARDOUR.LuaAPI.new_plugin (s, uri, kind, "")
assert (not plugin:isnil (), "the plug-in was not found: " .. uri)
assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "cannot add the plug-in")
local phrase = ARDOUR.LuaAPI.new_luaproc (s, "Vimble Test Phrase")
assert (not phrase:isnil (), "the note source was not found")
assert (track:add_processor_by_index (phrase, 0, nil, true) == 0, "cannot add the note source")
s:save_state ("", false, false, false, false, false)
close_session ()

-- the plug-in's state in the saved session becomes the one to test (a patch with a sound)
if kind == ARDOUR.PluginType.LV2 then
  local ttl = dir .. "/plugins/" .. assert (read (dir .. "/" .. name .. ".ardour"):match ('<Processor id="(%d+)"[^>]-type="lv2"'), "no LV2 processor saved") .. "/state1/state.ttl"
  local text = read (ttl)
  local state = read (state_file):gsub ('\\', '\\\\'):gsub ('"', '\\"'):gsub ('\n', '\\n')
  local _, key = text:find ("<urn:vimble:vimble#state> ", 1, true)
  assert (key, "no saved plug-in state in " .. ttl)
  local _, last
  if text:sub (key + 1, key + 3) == '"""' then
    _, last = text:find ('"""', key + 4, true)
  else
    _, last = text:find ('[^\\]"', key + 2)
  end
  assert (last, "unterminated state in " .. ttl)
  write (ttl, text:sub (1, key) .. '"' .. state .. '"' .. text:sub (last + 1))
end
-- the session range, which the render covers (positions in superclock ticks, 282240000 a second)
local xml = read (dir .. "/" .. name .. ".ardour")
local range = '<Locations>\n    <Location id="1" name="session" start="a0" end="a' .. 4 * 282240000 ..
  '" flags="IsSessionRange" locked="0" timestamp="1" cue="0"/>\n  </Locations>'
local edited, n = xml:gsub ("<Locations/>", range, 1)
assert (n == 1, "no empty location list in the saved session")
write (dir .. "/" .. name .. ".ardour", edited)
print ("created")
end

if step == "resave" then
  local s = assert (load_session (dir, name), "cannot load the session")
  s:save_state ("", false, false, false, false, false)
  close_session ()
  print ("resaved")
end
