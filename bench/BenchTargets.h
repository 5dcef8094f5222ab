#pragma once

#include <benchmark/benchmark.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

#include <string>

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

// Prints the usual console table, then the ratios and the targets with their verdicts. A target
// whose benchmark the run's filter selected fails when that benchmark or its baseline did not
// run or reported an error: a target is never dropped silently.
class Reporter : public benchmark::ConsoleReporter
{
public:
    // filter: the run's --benchmark_filter, empty for all.
    explicit Reporter(const std::string &filter);

    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;
    bool allMet() const { return m_allMet; }

private:
    struct Result
    {
        double nsPerIteration = 0;
        double nsPerItem = 0;
    };
    bool isSelected(const char *benchmark) const;
    // The verdict line's tail when the benchmark or its baseline has no result, else null.
    const char *missing(const char *benchmark, const char *baseline = nullptr) const;

    std::string m_filter;
    QHash<QString, Result> m_results;
    QSet<QString> m_failed;
    bool m_allMet = true;
};

} // namespace BenchTargets
