/*
 * Gathers what the program currently sees (frontmost application, input source, focused terminal
 * panes) and prints it as aligned lines. statusCommand fills a StatusReport from the desktop, the
 * configuration and the process table, then hands it to statusLines. statusLines asks the system
 * nothing and works from the report alone, so its text can be produced from a report built by
 * hand. The configuration has to be loaded before the panes are looked up, because its
 * integrations decide which programs are asked.
 */
#include "velto/cli/status_command.h"

#include "base/console.h"
#include "base/user_defaults.h"
#include "platform/linux/proc/ghostty_scripting_linux.h"
#include "platform/linux/proc/proc_process_table.h"
#include "velto/cli/desktop.h"
#include "velto/desktop/input_manager.h"
#include "velto/multiplexers/ghostty.h"
#include "velto/multiplexers/usable_multiplexers.h"

#include <QSettings>

namespace velto {
namespace {

// As long as the longest fixed label, "Input Sources Served By", whose colon follows directly. A
// longer label is not cut; it pushes its own colon to the right.
constexpr qsizetype labelWidth = 23;

QString labelled(const QString& label, const QString& value) {
    return label.leftJustified(labelWidth) + QStringLiteral(": ") + value;
}

// The program rule for `command` in the application's program rules.
std::optional<QString> programRule(const Config& config, const QString& bundleId, const QString& command) {
    // Two lookups, first the application and then the command within it. A miss in either gives
    // nothing, and the callers put their own "no rule" text in its place.
    const std::map<QString, QString>* programs = findText(config.commandRules, bundleId);
    const QString* source = programs ? findText(*programs, command) : nullptr;
    return source ? std::optional(*source) : std::nullopt;
}

} // namespace

QStringList statusLines(const StatusReport& report) {
    const QString unknown = QStringLiteral("Unknown");
    const std::optional<ApplicationTarget>& frontmost = report.frontmost;
    // Also the key for the pane rules further down: without a bundle id the panes are looked up
    // under "Unknown".
    const QString bundleId = frontmost && frontmost->bundleId ? *frontmost->bundleId : unknown;
    const QString name = frontmost && frontmost->name ? *frontmost->name : unknown;
    QStringList lines{
        labelled(QStringLiteral("Frontmost App"),
                 printable(name) + QStringLiteral(" (") + printable(bundleId) + u')'),
        labelled(QStringLiteral("Current Input Source"), report.currentSource.value_or(unknown)),
    };
    // Left out when there is no service name, unlike the two lines above, which print "Unknown"
    // for a missing value.
    if (report.inputSourceService)
        lines << labelled(QStringLiteral("Input Sources Served By"), *report.inputSourceService);

    if (report.config.integrations.ghostty.enabled) {
        const QString label = QStringLiteral("ghostty focused split");
        if (const std::optional<PaneFocus>& pane = report.ghosttyPane) {
            // The split is matched against Ghostty's own rules whichever application is frontmost;
            // the multiplexer panes below are matched against the rules of the frontmost one.
            const QString target = programRule(report.config, Ghostty::bundleId, pane->command)
                                       .value_or(QStringLiteral("(no rule in Ghostty)"));
            lines << labelled(label, printable(pane->command) + QStringLiteral(" [") +
                                         printable(pane->session) + u' ' + printable(pane->clientId) +
                                         QStringLiteral(", ") + printable(pane->paneId) +
                                         QStringLiteral("] -> ") + target);
        } else {
            lines << labelled(label, QStringLiteral("not seen: Ghostty on Linux does not tell which split has "
                                                    "the focus (a tmux or Zellij client in it is listed below)"));
        }
    }

    for (const PaneFocus& pane : report.panes) {
        const QString target = programRule(report.config, bundleId, pane.command)
                                   .value_or(QStringLiteral("(no rule in this app)"));
        lines << labelled(rawName(pane.kind) + QStringLiteral(" focused pane"),
                          printable(pane.command) + QStringLiteral(" [session ") + printable(pane.session) +
                              QStringLiteral(", client ") + printable(pane.clientId) + QStringLiteral(", ") +
                              printable(pane.paneId) + u']' +
                              (pane.focused ? QString() : QStringLiteral(" (no keyboard focus)")) +
                              QStringLiteral(" -> ") + target);
    }
    return lines;
}

ExitStatus statusCommand(const PreparedArguments&) {
    StatusReport report;
    const CommandDesktop desktop;
    const InputManager inputs(desktop.inputSources());
    // The input manager must exist before the configuration is loaded, since the load is given
    // this callback to ask it for a selectable source.
    report.config = Config::load([&inputs] { return inputs.firstSelectableSourceId(); });
    report.frontmost = desktop.focusedApplication().application();
    report.currentSource = inputs.currentSourceId();
    report.inputSourceService = inputs.serviceName();

    const ProcProcessTable processes;
    const LinuxGhosttyScripting ghostty(processes);
    // The same condition guards the split's line in statusLines, so an empty ghosttyPane there
    // means that the split was looked for and not found.
    if (report.config.integrations.ghostty.enabled) {
        const QSettings defaults(userDefaultsPath(), QSettings::IniFormat);
        report.ghosttyPane = Ghostty::focusedPane(Ghostty::savedSplits(defaults), ghostty, processes);
    }
    const std::vector<Multiplexer> multiplexers = usableMultiplexers(report.config.integrations);
    // The multiplexers are asked even when the Ghostty integration is off; which ones take part
    // was settled by usableMultiplexers.
    report.panes = Ghostty::focusedPanes(
        std::nullopt, QList<Multiplexer>(multiplexers.begin(), multiplexers.end()), ghostty, processes);

    for (const QString& line : statusLines(report))
        printLine(line);
    return ExitStatus::success;
}

} // namespace velto
