#pragma once

#include <benchmark/benchmark.h>

#include <QHash>
#include <QString>
#include <QVector>

// The targets the benchmarks are held to, each as a ratio to a baseline measured in the same run
// or as an absolute time per item, checked and printed when the run ends.
namespace BenchTargets {

struct Ratio
{
    const char *benchmark;
    const char *baseline;
    double limit; // benchmark time / baseline time must not exceed this; 0: shown, no target
};

struct Absolute
{
    const char *benchmark;
    double limitNs; // per item (per iteration when the benchmark counts no items)
    const char *what;
};

const QVector<Ratio> &ratios();
const QVector<Absolute> &absolutes();

// Prints the usual console table, then the ratios and the targets with their verdicts.
class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;
    bool allMet() const { return m_allMet; }

private:
    struct Result
    {
        double nsPerIteration = 0;
        double nsPerItem = 0;
    };
    QHash<QString, Result> m_results;
    bool m_allMet = true;
};

} // namespace BenchTargets
