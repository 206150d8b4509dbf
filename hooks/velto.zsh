# Velto: tells Velto before and after each command, so the keyboard layout can follow the program that
# runs in the terminal. In a Ghostty terminal it also tells Velto this shell's process id, which lets Velto
# find the Ghostty split the shell runs in.
#
# Install: copy this file to ~/.config/velto/velto.zsh and add to ~/.zshrc
#     source ~/.config/velto/velto.zsh
#
# `velto-notify` runs in the background, disowned and silenced: a missing or failing poster never prints,
# never shows up as a job and never changes the status of your commands. It is looked for on PATH before
# each signal (a built-in search, no extra process), so one installed after the shell started is used at
# once. The hook works under `setopt nounset`: it reads no variable that may be unset.

autoload -Uz add-zsh-hook

_velto_notify() {
    # Not ${+commands[...]}: that reads the shell's command hash, which does not learn of a program
    # installed after it was filled until `rehash`.
    whence -p velto-notify >/dev/null || return 0
    velto-notify "$@" >/dev/null 2>&1 </dev/null &!
    return 0
}

_velto_command_changed() {
    if [[ ${TERM_PROGRAM-} == ghostty ]]; then
        _velto_notify com.korvane.velto.ghostty $$
    fi
    _velto_notify com.korvane.velto.command
    return 0
}

add-zsh-hook preexec _velto_command_changed
add-zsh-hook precmd _velto_command_changed
