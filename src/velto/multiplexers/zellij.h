#pragma once

#include "velto/multiplexers/multiplexer.h"

#include <QList>

namespace velto {

// The adapter to the user's Zellij sessions: one pane per client of every running session, with the program
// from Zellij's own client listing.
namespace Zellij {

// All clients of all sessions, in session order; empty when nothing can be read. Runs one command per
// session after the session listing, each bounded by Multiplexer::run. Blocks.
QList<PaneFocus> fetchFocus(const QString& binary);
// The panes of one session's client listing; empty unless its first line is the "CLIENT_ID" header.
QList<PaneFocus> parseClients(const QString& output, const QString& session);
// Whether "~/.config/zellij/plugins/velto.wasm" exists and Zellij's config.kdl mentions "velto.wasm".
bool isPluginInstalled();

} // namespace Zellij

} // namespace velto
