-- Helpers the ardour7-lua session scripts share: lines for the runner, the handshake
-- files they are paced by, and the new session. Loaded with dofile() from the script's own folder.
local M = {}

-- A printer of lines that start with `prefix` (what the runner greps for).
function M.sayer(prefix)
  return function(fmt, ...)
    print(prefix .. " " .. string.format(fmt, ...))
    io.stdout:flush()
  end
end

function M.exists(path)
  local f = io.open(path, "r")
  if f then f:close() return true end
  return false
end

function M.touchFile(path)
  local f = assert(io.open(path, "w"))
  f:write("go\n")
  f:close()
end

-- A new session on the dummy backend (its process thread runs the plug-ins); exits the
-- script when Ardour cannot make one.
function M.newSession(dir, name, say)
  ARDOUR.config():set_hide_dummy_backend(false)
  local s = create_session(dir, name, 48000)
  if not s then
    say("FATAL no session")
    os.exit(3)
  end
  return s
end

return M
