-- ardour7-lua session script: three tracks, each with ZemlarkControl first in its chain,
-- and one phase per automation mode in which the stand-in console moves the faders.
-- Paced by files with the console driver (see DawConsoleDriver.cpp); every line meant for
-- the runner starts with "ZCDAW ".
--
-- Environment: ZC_DAW_DIR (work folder, holds the handshake files and the session),
-- ZC_DAW_FORMAT (vst2 | vst3 | lv2), ZC_DAW_TRACKS, ZC_DAW_PHASES: "name:Mode:roll|stop:console|surface ...".
-- A console phase is played by the driver (same names, same order); a surface phase moves the
-- faders from here the way a control surface does (start_touch, set_value, stop_touch), to
-- see what Ardour itself records in that state.

local dir = assert(os.getenv("ZC_DAW_DIR"), "ZC_DAW_DIR not set")
local format = assert(os.getenv("ZC_DAW_FORMAT"), "ZC_DAW_FORMAT not set")
local trackCount = tonumber(os.getenv("ZC_DAW_TRACKS") or "3")
local phaseSpec = os.getenv("ZC_DAW_PHASES") or ""

local function say(fmt, ...)
  print("ZCDAW " .. string.format(fmt, ...))
  io.stdout:flush()
end

local function exists(path)
  local f = io.open(path, "r")
  if f then f:close() return true end
  return false
end

local function touchFile(path)
  local f = assert(io.open(path, "w"))
  f:write("go\n")
  f:close()
end

local function sleepMs(ms) ARDOUR.LuaAPI.usleep(ms * 1000) end

-- Polls cond every 10 ms for at most ms; true once it holds.
local function waitUntil(ms, cond)
  for _ = 1, ms / 10 do
    if cond() then return true end
    sleepMs(10)
  end
  return cond()
end

local pluginTypes = {
  vst2 = ARDOUR.PluginType.LXVST,
  vst3 = ARDOUR.PluginType.VST3,
  lv2 = ARDOUR.PluginType.LV2,
}
local pluginType = assert(pluginTypes[format], "unknown format " .. format)

local states = {
  Off = ARDOUR.AutoState.Off,
  Play = ARDOUR.AutoState.Play,
  Touch = ARDOUR.AutoState.Touch,
  Latch = ARDOUR.AutoState.Latch,
  Write = ARDOUR.AutoState.Write,
}

-- Phase i (0-based) ramps through [0.10 + 0.09 i, 0.10 + 0.09 i + 0.08), as in the driver.
local function band(i)
  local lo = 0.10 + 0.09 * (i % 7)
  return lo - 0.001, lo + 0.08
end

ARDOUR.config():set_hide_dummy_backend(false)
local s = create_session(dir .. "/session", "zcdaw", 48000)
if not s then
  say("FATAL no session")
  os.exit(3)
end
say("session rate=%d", s:nominal_sample_rate())

local listed = false
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.name == "ZemlarkControl" and p.type == pluginType then
    listed = true
    say("listed %s id=%s", format, p.unique_id)
  end
end
if not listed then say("FATAL plug-in not listed") end

local faders = {}
for t = 1, trackCount do
  local track = s:new_audio_track(2, 2, nil, 1, "T" .. t, -1, ARDOUR.TrackMode.Normal, true):front()
  local proc = ARDOUR.LuaAPI.new_plugin(s, "ZemlarkControl", pluginType, "")
  if proc:isnil() then
    say("FATAL plug-in not loaded track=%d", t)
  else
    track:add_processor_by_index(proc, 0, nil, true)
    local auto = proc:to_automatable()
    for param in auto:all_automatable_params():iter() do
      local ac = auto:automation_control(param, false)
      -- VST2/VST3 show the parameter's name; LV2 properties are named "property-<URI>:<id>".
      if not ac:isnil() and (ac:name() == "Channel Fader" or ac:name():sub(-8) == ":ChFader") then
        faders[t] = ac
      end
    end
    say("loaded track=%d fader=%s", t, faders[t] and "yes" or "no")
  end
end

local verbose = os.getenv("ZC_DAW_VERBOSE") ~= nil

local function countBand(ac, lo, hi, t)
  local all, inBand = 0, 0
  for e in ac:alist():events():iter() do
    all = all + 1
    if e.value >= lo and e.value < hi then inBand = inBand + 1 end
    if verbose and t == 1 then say("EVENT %d at=%d value=%.4f", all, e.when:samples(), e.value) end
  end
  return all, inBand
end

local function setRolling(roll)
  if roll then
    s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    return waitUntil(5000, function() return s:transport_rolling() end)
  end
  s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  return waitUntil(5000, function() return not s:transport_rolling() end)
end

-- The instances answer the console only once they have claimed their channels.
local ready = waitUntil(45000, function() return exists(dir .. "/ready") end)
if not ready then
  say("FATAL driver never ready")
  phaseSpec = ""
end

-- The same ramp as the driver's, through Ardour's own control path.
local function surfaceMoves(lo)
  local now = function() return Temporal.timepos_t(s:transport_sample()) end
  for t = 1, trackCount do
    if faders[t] then faders[t]:start_touch(now()) end
  end
  for m = 0, 14 do
    for t = 1, trackCount do
      if faders[t] then
        faders[t]:set_value(lo + 0.001 + 0.005 * m + 0.001 * (t - 1), PBD.GroupControlDisposition.NoGroup)
      end
    end
    sleepMs(20)
  end
  for t = 1, trackCount do
    if faders[t] then faders[t]:stop_touch(now()) end
  end
end

local index = 0
for name, mode, transport, source in phaseSpec:gmatch("(%w+):(%a+):(%a+):(%a+)") do
  local lo, hi = band(index)
  index = index + 1
  say("PHASE %s", name)
  if verbose then say("at %d", s:transport_sample()) end
  for t = 1, trackCount do
    if faders[t] then faders[t]:set_automation_state(states[mode]) end
  end
  local rolling = transport == "roll"
  if not setRolling(rolling) then say("PHASE %s transport did not %s", name, transport) end
  local sent = true
  if source == "surface" then
    surfaceMoves(lo)
  else
    touchFile(dir .. "/" .. name .. ".go")
    sent = waitUntil(20000, function() return exists(dir .. "/" .. name .. ".sent") end)
  end
  -- The plug-in may hand values to the host over later audio blocks.
  sleepMs(1500)
  if rolling then setRolling(false) end
  for t = 1, trackCount do
    if faders[t] then
      local all, inBand = countBand(faders[t], lo, hi, t)
      local value = faders[t]:get_value()
      say("RESULT phase=%s track=%d sent=%s events=%d inband=%d value=%.4f valueinband=%s", name, t,
        tostring(sent), all, inBand, value, tostring(value >= lo and value < hi))
    else
      say("RESULT phase=%s track=%d sent=%s events=-1 inband=-1 value=-1 valueinband=false", name, t,
        tostring(sent))
    end
  end
  for t = 1, trackCount do
    if faders[t] then faders[t]:set_automation_state(ARDOUR.AutoState.Off) end
  end
  if not sent then
    say("FATAL the console never finished phase %s", name)
    break -- the driver is gone; later phases would only wait for it too
  end
end

close_session()
say("END")
