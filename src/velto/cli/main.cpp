#include "velto/cli/command_line.h"

#include <QFile>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QFile::decodeName(argv[index]));
    return static_cast<int>(velto::runCommandLine(arguments));
}
