# Velto: tells Velto when the focus moves to another tmux pane, window, session or client, so the keyboard
# layout can follow the program in the focused pane.
#
# Install: copy this file to ~/.config/velto/velto.tmux and add to ~/.tmux.conf (or ~/.config/tmux/tmux.conf)
#     source-file ~/.config/velto/velto.tmux
#
# Each hook runs `velto-notify` in the background and silences it, so a missing or failing poster never
# shows a message in tmux. The hooks use their own array index (73), so hooks of your own stay untouched and
# sourcing the file again changes nothing.
#
# One change posts one signal, and each signal costs Velto a look at tmux: the hooks below do not overlap.
# A pane change is window-pane-changed, a window change session-window-changed, a session change (and an
# attach) client-session-changed. pane-focus-in would double each of them and client-attached the attach,
# so both are removed here, also where an earlier version of this file set them.

# Lets tmux see when its terminal window gains or loses the focus (client-focus-in/out).
set -g focus-events on

set-hook -gu pane-focus-in[73]
set-hook -gu client-attached[73]
set-hook -g window-pane-changed[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
set-hook -g session-window-changed[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
set-hook -g client-session-changed[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
set-hook -g client-detached[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
set-hook -g client-focus-in[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
set-hook -g client-focus-out[73] 'run-shell -b "velto-notify com.korvane.velto.tmux >/dev/null 2>&1 || true"'
