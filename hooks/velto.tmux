# Velto: tells Velto when the focus moves to another tmux pane, window, session or client, so the keyboard
# layout can follow the program in the focused pane.
#
# Install: copy this file to ~/.config/velto/velto.tmux and add to ~/.tmux.conf (or ~/.config/tmux/tmux.conf)
#     source-file ~/.config/velto/velto.tmux
#
# Each hook runs `velto-notify` in the background and silences it, so a missing or failing poster never
# shows a message in tmux. The hooks use their own array index (73), so hooks of your own stay untouched and
# sourcing the file again changes nothing.

# Lets tmux see when its terminal window gains or loses the focus (client-focus-in/out, pane-focus-in).
set -g focus-events on

set-hook -g pane-focus-in[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
set-hook -g window-pane-changed[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
set-hook -g session-window-changed[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
set-hook -g client-session-changed[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
set-hook -g client-attached[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
set-hook -g client-detached[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
set-hook -g client-focus-in[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
set-hook -g client-focus-out[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
