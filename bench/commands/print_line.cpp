// The bare side of the command benchmark: a program that links QtCore alone and prints one line through it.
#include <QString>

#include <cstdio>

int main() {
    const QByteArray line = QStringLiteral("Velto - Zero-overhead automatic input source switcher for Linux\n").toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    return 0;
}
