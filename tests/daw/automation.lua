-- ardour7-lua session script: three tracks, each with ZemlarkControl first in its chain;
-- the parameter list each instance shows Ardour; one phase per automation mode in which the
-- stand-in console moves the faders; then the steps that check what the console receives:
-- faders set here (identify), lanes played back (playback), an instance removed (remove),
-- the session saved, closed and reopened (reopen).
-- Paced by files with the console driver (see DawConsoleDriver.cpp); every line meant for
-- the runner starts with "ZCDAW "; a check prints "ZCDAW CHECK <name> ... ok ..." or
-- "ZCDAW FAIL <name> ...: expected ..., got ...".
--
-- Environment: ZC_DAW_DIR (work folder, holds the handshake files and the session),
-- ZC_DAW_FORMAT (vst2 | vst3 | lv2), ZC_DAW_TRACKS, ZC_DAW_PHASES: "name:Mode:roll|stop:console|surface ...",
-- ZC_DAW_STEPS: "identify playback remove reopen" or some of them, in that order (the others
-- need identify), ZC_DAW_CONTROLS: the control table as the driver writes it (--controls),
-- ZC_DAW_LV2URI: the plug-in's LV2 URI.
-- A console phase is played by the driver (same names, same order); a surface phase moves the
-- faders from here the way a control surface does (start_touch, set_value, stop_touch), to
-- see what Ardour itself records in that state.

local dir = assert(os.getenv("ZC_DAW_DIR"), "ZC_DAW_DIR not set")
local format = assert(os.getenv("ZC_DAW_FORMAT"), "ZC_DAW_FORMAT not set")
local trackCount = tonumber(os.getenv("ZC_DAW_TRACKS") or "3")
local phaseSpec = os.getenv("ZC_DAW_PHASES") or ""
local stepList = os.getenv("ZC_DAW_STEPS") or ""
local controlsPath = os.getenv("ZC_DAW_CONTROLS") or ""
local lv2Uri = os.getenv("ZC_DAW_LV2URI") or "https://kor-pell.example/plugins/ZemlarkControl"

local files = dofile((debug.getinfo(1, "S").source:match("^@?(.*/)") or "./") .. "session-files.lua")
local say, exists, touchFile = files.sayer("ZCDAW"), files.exists, files.touchFile

-- Written aside and renamed, so the driver never reads half a file.
local function writeFile(path, text)
  local f = assert(io.open(path .. ".new", "w"))
  f:write(text)
  f:close()
  assert(os.rename(path .. ".new", path))
end

local function readRows(path)
  local rows = {}
  local f = io.open(path, "r")
  if not f then return rows end
  for line in f:lines() do
    local row = {}
    for n in line:gmatch("%S+") do row[#row + 1] = tonumber(n) end
    if #row > 0 then rows[#rows + 1] = row end
  end
  f:close()
  return rows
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

local startedAt = os.time()
local function sayTime(label) say("TIME %s=%d", label, os.time() - startedAt) end -- seconds since the start

local s = files.newSession(dir .. "/session", "zcdaw", say)
say("session rate=%d", s:nominal_sample_rate())

local listed = false
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.name == "ZemlarkControl" and p.type == pluginType then
    listed = true
    say("listed %s id=%s", format, p.unique_id)
  end
end
if not listed then say("FATAL plug-in not listed") end

-- The control table (index from 0, id, name, normalised default), as the driver writes it.
local controls = {}
do
  local f = io.open(controlsPath, "r")
  if f then
    for line in f:lines() do
      local index, id, name, default = line:match("^(%d+)\t([^\t]+)\t([^\t]*)\t(%S+)$")
      if index then
        controls[#controls + 1] = { index = tonumber(index), id = id, name = name, default = tonumber(default) }
      end
    end
    f:close()
  end
end
local controlIndex = {}
for _, row in ipairs(controls) do controlIndex[row.id] = row.index end

-- One instance's parameters as Ardour shows them, by control index, and whatever else it
-- lists. VST2 and VST3 parameters carry the control index as their id and the control's
-- name; Ardour names LV2 properties "property-<URI>:<id>".
local propertyPrefix = "property-" .. lv2Uri .. ":"
local function pluginControls(proc)
  local byIndex, others = {}, {}
  local auto = proc:to_automatable()
  for param in auto:all_automatable_params():iter() do
    local ac = auto:automation_control(param, false)
    if not ac:isnil() then
      local name = ac:name()
      -- Values in Ardour are in the parameter's own range: 0..1 for VST2 and VST3, and for LV2
      -- what the bundle declares (a choice's index, for JUCE's LV2 properties). toHost and
      -- fromHost convert from and to the normalised values the console sees.
      local desc = ac:desc()
      local lower, upper = desc.lower, desc.upper
      local span = (upper > lower) and (upper - lower) or 1
      local entry = {
        name = name, ac = ac, id = param:id(),
        toHost = function(v) return lower + v * span end,
        fromHost = function(v) return (v - lower) / span end,
      }
      entry.normal = entry.fromHost(desc.normal)
      local index
      -- (Ardour's Lua bindings have no name for the property automation type.)
      if param:type() ~= ARDOUR.AutomationType.PluginAutomation and name:sub(1, 9) == "property-" then
        entry.property = true
        if name:sub(1, #propertyPrefix) == propertyPrefix then index = controlIndex[name:sub(#propertyPrefix + 1)] end
      elseif param:type() == ARDOUR.AutomationType.PluginAutomation and format ~= "lv2" then
        index = param:id()
      end
      if index and index < #controls and not byIndex[index] then
        byIndex[index] = entry
      else
        others[#others + 1] = entry
      end
    end
  end
  return byIndex, others
end

-- Prints a check's result: one line when it passed, one line per problem (at most `limit`) when not.
local function report(what, problems, okText, limit)
  if #problems == 0 then
    say("CHECK %s ok: %s", what, okText)
    return true
  end
  limit = limit or 6
  for i = 1, math.min(#problems, limit) do say("FAIL %s: %s", what, problems[i]) end
  if #problems > limit then say("FAIL %s: ... %d problems in all", what, #problems) end
  return false
end

-- The instance lists the 108 console controls, with the table's names and defaults.
local function checkParams(t, proc)
  local problems = {}
  if #controls ~= 108 then
    problems[1] = string.format("expected the control table's 108 rows in %s, got %d", controlsPath, #controls)
  end
  local byIndex, others = pluginControls(proc)
  local count = 0
  for _, row in ipairs(controls) do
    local e = byIndex[row.index]
    local shown = format == "lv2" and (propertyPrefix .. row.id) or row.name
    if not e then
      problems[#problems + 1] = string.format("control %d (%s): expected a parameter %q, got none", row.index, row.id, shown)
    else
      count = count + 1
      if e.name ~= shown then
        problems[#problems + 1] = string.format("control %d (%s): expected the name %q, got %q", row.index, row.id, shown, e.name)
      elseif math.abs(e.normal - row.default) > 1e-4 then
        problems[#problems + 1] = string.format("control %d (%s): expected the default %.4f, got %.4f", row.index,
          row.id, row.default, e.normal)
      end
    end
  end
  -- Besides the controls: JUCE's VST3 wrapper adds its own "Bypass" parameter, and the LV2
  -- bundle has control ports of its own (Ardour lists them, hidden).
  local extras = {}
  for _, e in ipairs(others) do
    if (format == "vst3" and e.name == "Bypass") or (format == "lv2" and not e.property) then
      extras[#extras + 1] = e.name
    else
      problems[#problems + 1] = string.format("expected only the console's controls, got also %q (id %d)", e.name, e.id)
    end
  end
  return report("params track=" .. t, problems, string.format("%d parameters with the control table's names and defaults%s",
    count, #extras > 0 and (" (besides: " .. table.concat(extras, ", ") .. ")") or ""))
end

local tracks, procs, faders = {}, {}, {}
for t = 1, trackCount do
  local track = s:new_audio_track(2, 2, nil, 1, "T" .. t, -1, ARDOUR.TrackMode.Normal, true):front()
  local proc = ARDOUR.LuaAPI.new_plugin(s, "ZemlarkControl", pluginType, "")
  tracks[t] = track
  if proc:isnil() then
    say("FATAL plug-in not loaded track=%d", t)
  else
    track:add_processor_by_index(proc, 0, nil, true)
    procs[t] = proc
    checkParams(t, proc)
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
  -- Fully stopped, not only no longer rolling: Ardour ends the lanes' write passes while
  -- stopping, and a lane switched to another mode meanwhile may record nothing next time.
  local stopped = waitUntil(5000, function() return s:transport_stopped() end)
  sleepMs(100)
  return stopped
end

-- The instances answer the console only once they have claimed their channels.
sayTime("setup")
local ready = waitUntil(45000, function() return exists(dir .. "/ready") end)
if not ready then
  say("FATAL driver never ready")
  phaseSpec = ""
  stepList = ""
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
    stepList = ""
    break -- the driver is gone; later phases would only wait for it too
  end
end

sayTime("phases")

-- ---- Steps: what the console receives ----

-- Waits for the driver's answer; without one the later steps would only wait for it too.
local function answered(file, ms)
  if waitUntil(ms or 20000, function() return exists(dir .. "/" .. file) end) then return true end
  say("FAIL %s: the console driver never answered (no %s)", file:match("^(%a+)"), file)
  return false
end

-- identify: each track's Channel Fader set here, in Off, to a value of its own (above every
-- band of the phases); the driver answers which channel each value arrived on.
local trackChannel = {}
local function stepIdentify()
  local lines = {}
  for t = 1, trackCount do
    if faders[t] then
      local value = 0.82 + 0.03 * t
      faders[t]:set_value(value, PBD.GroupControlDisposition.NoGroup)
      lines[#lines + 1] = string.format("%d %.4f", t, value)
    end
  end
  writeFile(dir .. "/identify.go", table.concat(lines, "\n") .. "\n")
  if not answered("identify.sent") then return false end
  for _, row in ipairs(readRows(dir .. "/identify.sent")) do
    if #row >= 2 then
      trackChannel[row[1]] = row[2]
      say("identify track=%d channel=%d", row[1], row[2])
    end
  end
  return true
end

-- playback: every fader lane holds a rising ramp, in Play; the transport rolls through it
-- from the start while the driver listens.
local function stepPlayback()
  local rate = s:nominal_sample_rate()
  local from, to = 0.20, 0.60
  local first, last = math.floor(rate * 0.1), math.floor(rate * 1.1)
  for t = 1, trackCount do
    if faders[t] then
      local list = faders[t]:alist()
      list:clear_list()
      list:add(Temporal.timepos_t(first), from, false, false)
      list:add(Temporal.timepos_t(last), to, false, false)
      faders[t]:set_automation_state(ARDOUR.AutoState.Play)
    end
  end
  s:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
  waitUntil(3000, function() return s:transport_sample() == 0 end)
  sleepMs(300)
  writeFile(dir .. "/playback.go", string.format("%.4f %.4f\n", from, to))
  if not answered("playback.armed") then return false end
  local rolled = setRolling(true)
  local through = waitUntil(8000, function() return s:transport_sample() >= last + math.floor(rate / 4) end)
  local at = s:transport_sample()
  setRolling(false)
  sleepMs(400) -- the instances' 40 ms cycle sends the last values
  if not (rolled and through) then
    say("FAIL playback: expected the transport to roll past the ramp's end (sample %d), got to sample %d", last, at)
  end
  for t = 1, trackCount do
    if faders[t] then
      local points = 0
      for _ in faders[t]:alist():events():iter() do points = points + 1 end
      say("playback track=%d lane points=%d control value=%.4f (stopped at sample %d)", t, points, faders[t]:get_value(), at)
    end
  end
  touchFile(dir .. "/playback.done")
  local ok = answered("playback.sent")
  for t = 1, trackCount do
    if faders[t] then faders[t]:set_automation_state(ARDOUR.AutoState.Off) end
  end
  return ok
end

-- remove: the instance holding the lowest channel goes (so a reopened session that claimed
-- channels afresh, lowest first, would not pass for one that restored them).
local removedTrack
local function stepRemove()
  for t, c in pairs(trackChannel) do
    if procs[t] and (not removedTrack or c < trackChannel[removedTrack]) then removedTrack = t end
  end
  if not removedTrack then
    say("FAIL remove: expected an instance whose channel identify found, got none")
    writeFile(dir .. "/remove.go", "0\n")
    return answered("remove.sent")
  end
  local t = removedTrack
  local rc = tracks[t]:remove_processor(procs[t], nil, true)
  -- Nothing here may keep the instance alive.
  procs[t], faders[t] = nil, nil
  collectgarbage()
  local gone = tracks[t]:nth_plugin(0):isnil()
  say("remove track=%d channel=%d remove_processor=%d", t, trackChannel[t], rc)
  if rc ~= 0 or not gone then
    say("FAIL remove track=%d: expected Ardour to take the plug-in off the track, got remove_processor %d, plug-in %s",
      t, rc, gone and "gone" or "still there")
  end
  writeFile(dir .. "/remove.go", t .. "\n")
  return answered("remove.sent")
end

-- reopen: a fader, a knob, a switch and two selectors set on every remaining instance, the
-- session saved, closed and loaded again; the driver checks what the instances send then.
local function stepReopen()
  local plan, hadPlugin = {}, {}
  local k = 0
  for t = 1, trackCount do
    hadPlugin[t] = procs[t] ~= nil
    if procs[t] and trackChannel[t] then
      k = k + 1
      local byIndex = pluginControls(procs[t])
      for _, set in ipairs({ { "ChFader", 0.25 + 0.1 * k }, { "CompThres", 0.15 + 0.05 * k }, { "ChCut", 1.0 },
        { "LoFreqKest", 0.5 }, { "DynLink", 1.0 } }) do
        local index = controlIndex[set[1]]
        local e = index and byIndex[index]
        if e then
          e.ac:set_value(e.toHost(set[2]), PBD.GroupControlDisposition.NoGroup)
          plan[#plan + 1] = { track = t, index = index, id = set[1], value = set[2] }
        else
          say("FAIL reopen track=%d: expected a parameter for %s, got none", t, set[1])
        end
      end
    end
  end
  local lines = {}
  for _, p in ipairs(plan) do lines[#lines + 1] = string.format("%d %d %.6f", p.track, p.index, p.value) end
  writeFile(dir .. "/reopen.go", table.concat(lines, "\n") .. "\n")
  if not answered("reopen.armed") then return false end

  local saved = s:save_state("", false, false, false, false, false)
  say("reopen save_state=%s", tostring(saved))
  -- Let go of everything of this session first.
  tracks, procs, faders = {}, {}, {}
  collectgarbage()
  close_session()
  s = nil
  collectgarbage()
  s = load_session(dir .. "/session", "zcdaw")
  if not s then
    say("FAIL reopen: expected the saved session to load again, got nothing")
    return false
  end
  writeFile(dir .. "/reopen.loaded", "loaded\n")
  say("reopen loaded")

  -- Ardour's side: the plug-ins where they were and, for VST2 and VST3, the values set before
  -- the save. Ardour 7.3 keeps no LV2 property values across a reopen (the plug-in's own state
  -- has them, which the driver checks), so for LV2 they are only shown.
  local reopened = {}
  for t = 1, trackCount do
    local route = s:route_by_name("T" .. t)
    local proc = (route and not route:isnil()) and route:nth_plugin(0) or nil
    if proc and not proc:isnil() then reopened[t] = proc end
    if (reopened[t] ~= nil) ~= hadPlugin[t] then
      say("FAIL reopen track=%d: expected %s plug-in after reopening, got %s", t, hadPlugin[t] and "its" or "no",
        reopened[t] and "one" or "none")
    end
  end
  for t, proc in pairs(reopened) do
    local byIndex = pluginControls(proc)
    local shown, wrong = {}, {}
    for _, p in ipairs(plan) do
      if p.track == t then
        local e = byIndex[p.index]
        local value = e and e.fromHost(e.ac:get_value()) or -1
        shown[#shown + 1] = string.format("%s=%.4f", p.id, value)
        if math.abs(value - p.value) > 1e-4 then
          wrong[#wrong + 1] = string.format("%s expected %.4f, got %.4f", p.id, p.value, value)
        end
      end
    end
    if #shown == 0 then
      -- a plug-in where none should be: reported above
    elseif format == "lv2" then
      say("reopen track=%d Ardour's LV2 property values (not kept by Ardour): %s", t, table.concat(shown, " "))
    elseif #wrong > 0 then
      say("FAIL reopen-host track=%d: %s", t, table.concat(wrong, "; "))
    else
      say("CHECK reopen-host track=%d ok: %s", t, table.concat(shown, " "))
    end
  end
  return answered("reopen.sent", 60000)
end

local stepFunctions = { identify = stepIdentify, playback = stepPlayback, remove = stepRemove, reopen = stepReopen }
for name in stepList:gmatch("%a+") do
  local run = stepFunctions[name]
  if not run then
    say("FAIL %s: no such step", name)
    break
  end
  say("STEP %s", name)
  local ok = run()
  sayTime(name)
  if not ok then break end
end

close_session()
say("END")
