#include "BenchTargets.h"

#include <cstdio>

namespace BenchTargets {

const QVector<Ratio> &ratios()
{
    static const QVector<Ratio> table{
        {"HeaderCipher243/Encrypt6", "RawRc4/Pieces6", 3.0},
        {"HeaderCipher243/Decrypt4", "RawRc4/Pieces4", 3.0},
        {"HeaderCipher335/Encrypt6", "RawRc4/Pieces6", 3.0},
        {"HeaderCipher335/Decrypt1And3", "RawRc4/Pieces1And3", 3.0},
        {"HeaderCipher335/Decrypt1And4", "RawRc4/Pieces1And4", 3.0},
        {"WorldStream243/Chat", "CopyBytes/Chat", 0},
        {"WorldStream335/Chat", "CopyBytes/Chat", 0},
        {"WorldStream243/Packet4K", "CopyBytes/Packet4K", 0},
        {"WorldStream335/Packet4K", "CopyBytes/Packet4K", 0},
        {"WorldStream243/SkipUnsupported", "CopyBytes/Unsupported", 0},
        {"WorldStream335/SkipUnsupported", "CopyBytes/Unsupported", 0},
        {"ChatDecode/ChatLines", "CopyText/ChatLines", 0},
    };
    return table;
}

const QVector<Absolute> &absolutes()
{
    static const QVector<Absolute> table{
        {"WorldStream335/SkipUnsupported", 1000.0, "skip an unsupported packet (1,000,000/s)"},
        {"WorldStream243/SkipUnsupported", 1000.0, "skip an unsupported packet (1,000,000/s)"},
        {"ChatDecode/ChatLines", 2000.0, "decode and mark up a chat line (2 us)"},
        {"SrpProof", 1000000.0, "the client's SRP proof (1 ms)"},
    };
    return table;
}

void Reporter::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0)
            continue;
        Result result;
        result.nsPerIteration = run.GetAdjustedRealTime()
            * (run.time_unit == benchmark::kNanosecond        ? 1.0
                   : run.time_unit == benchmark::kMicrosecond ? 1e3
                   : run.time_unit == benchmark::kMillisecond ? 1e6
                                                              : 1e9);
        const auto items = run.counters.find("items_per_second");
        result.nsPerItem = items != run.counters.end() && items->second.value > 0
            ? 1e9 / items->second.value
            : result.nsPerIteration;
        m_results.insert(QString::fromStdString(run.benchmark_name()), result);
    }
}

void Reporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::printf("\nRatios to the baselines of this run (per item):\n");
    for (const Ratio &ratio : ratios()) {
        const QString name = QString::fromLatin1(ratio.benchmark);
        const QString baseline = QString::fromLatin1(ratio.baseline);
        if (!m_results.contains(name) || !m_results.contains(baseline))
            continue;
        const double value = m_results[name].nsPerItem / m_results[baseline].nsPerItem;
        if (ratio.limit <= 0) {
            std::printf("  %-34s %6.2f x %-22s\n", ratio.benchmark, value, ratio.baseline);
            continue;
        }
        const bool met = value <= ratio.limit;
        m_allMet = m_allMet && met;
        std::printf("  %-34s %6.2f x %-22s target <= %.1f x  %s\n", ratio.benchmark, value,
                    ratio.baseline, ratio.limit, met ? "met" : "MISSED");
    }
    std::printf("\nAbsolute targets:\n");
    for (const Absolute &target : absolutes()) {
        const QString name = QString::fromLatin1(target.benchmark);
        if (!m_results.contains(name))
            continue;
        const double value = m_results[name].nsPerItem;
        const bool met = value <= target.limitNs;
        m_allMet = m_allMet && met;
        std::printf("  %-34s %10.1f ns  %-44s %s\n", target.benchmark, value, target.what,
                    met ? "met" : "MISSED");
    }
    std::fflush(stdout);
}

} // namespace BenchTargets
