#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

// What the benchmarks that run each sample as a process of their own share: the command line,
// the process's resident memory and the median of the samples (a home of its own for each child
// comes from TestProcess::isolatedEnvironment).
namespace ChildRuns {

// The resident memory of this process in kB (-1 when it cannot be read).
inline long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

template<typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? T() : values[values.size() / 2];
}

// The command line of such a benchmark: "--child KIND" is one sample, run by child (with the
// program's name alone as its command line); "[--runs N]" is the parent, which starts the
// samples and reports.
inline int main(int argc, char *argv[], int defaultRuns,
                const std::function<int(int &, char **, const QString &)> &child,
                const std::function<int(int)> &parent)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        int childArgc = 1;
        return child(childArgc, argv, QString::fromLatin1(argv[2]));
    }
    int runs = defaultRuns;
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::max(1, std::atoi(argv[2]));
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
        return 64;
    }
    QCoreApplication application(argc, argv);
    return parent(runs);
}

} // namespace ChildRuns
