// The client's SRP6 proof of the realm login, from the server's challenge values to A, M1, the
// session key and the expected M2.

#include "RealmLogonProof.h"
#include "support/FakeCrypto.h"
#include "support/FakeSrp6Server.h"

#include <benchmark/benchmark.h>

namespace {

void srpProof(benchmark::State &state)
{
    const QByteArray account("TEST");
    const QByteArray salt(32, '\x5A');
    const FakeSrp6Server server(account, salt, FakeCrypto::verifier(account, account, salt),
                                QByteArray(32, '\x11'));
    const RealmLogonProof::Challenge challenge{server.publicKey(),
                                               QByteArray(1, char(FakeCrypto::generator())),
                                               FakeCrypto::modulus(), salt};
    qint64 draws = 0;
    for (auto _ : state) {
        const RealmLogonProof proof = RealmLogonProof::build(challenge, account, account);
        if (!proof.isValid()) {
            state.SkipWithError("no proof");
            return;
        }
        draws += proof.draws();
        benchmark::DoNotOptimize(proof.M1().constData());
    }
    state.counters["draws"] = benchmark::Counter(double(draws) / double(state.iterations()));
}

} // namespace

BENCHMARK(srpProof)->Name("SrpProof")->Unit(benchmark::kMicrosecond);
