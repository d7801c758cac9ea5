-- ardour7-lua session script for the idle-desk measurement (idle-cpu.sh): a session with
-- ZC_IDLE_TRACKS stereo tracks, each with ZemlarkControl first in its chain, then nothing
-- but waiting, so the runner can read the process's per-thread CPU over a quiet window.
-- Paced by files in ZC_IDLE_DIR: "engine" once the engine runs (before any plug-in is
-- loaded), "loaded" once every track has its instance; the session closes when "stop"
-- appears (or after ZC_IDLE_MAX_SECONDS). Lines for the runner start with "ZCIDLE ".

local dir = assert(os.getenv("ZC_IDLE_DIR"), "ZC_IDLE_DIR not set")
local trackCount = tonumber(os.getenv("ZC_IDLE_TRACKS") or "65")
local maxSeconds = tonumber(os.getenv("ZC_IDLE_MAX_SECONDS") or "300")
local format = os.getenv("ZC_IDLE_FORMAT") or "vst3"

local files = dofile((debug.getinfo(1, "S").source:match("^@?(.*/)") or "./") .. "session-files.lua")
local say, exists, touchFile = files.sayer("ZCIDLE"), files.exists, files.touchFile

local pluginTypes = { vst2 = ARDOUR.PluginType.LXVST, vst3 = ARDOUR.PluginType.VST3, lv2 = ARDOUR.PluginType.LV2 }
local pluginType = assert(pluginTypes[format], "unknown format " .. format)

local s = files.newSession(dir .. "/session", "zcidle", say)
touchFile(dir .. "/engine")

local loaded = 0
for t = 1, trackCount do
  local track = s:new_audio_track(2, 2, nil, 1, "T" .. t, -1, ARDOUR.TrackMode.Normal, true):front()
  local proc = ARDOUR.LuaAPI.new_plugin(s, "ZemlarkControl", pluginType, "")
  if proc:isnil() then
    say("FATAL plug-in not loaded track=%d", t)
    break
  end
  track:add_processor_by_index(proc, 0, nil, true)
  loaded = loaded + 1
end
say("loaded %d", loaded)
touchFile(dir .. "/loaded")

for _ = 1, maxSeconds * 10 do
  if exists(dir .. "/stop") then break end
  ARDOUR.LuaAPI.usleep(100000)
end
close_session()
say("END")
