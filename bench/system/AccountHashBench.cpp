// The time an operator account costs its password: a save (the salted hash made by the store) and a
// log-on (CheckAccountLogon: the row read and the hash made again), in milliseconds per call.
// Baseline, in the same run: one bare PKCS5_PBKDF2_HMAC over the same password with the same salt
// length and iteration count as the stored hash. The cost is the point of the hash; it should stay
// within about 100 to 300 ms on the machine the platform runs on.
// Prints min and median over several runs and the ratio of the medians to the baseline.
// Usage: bench_accounts [runs]   (default 9)
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "common/TempDir.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"
#include "store/Password.h"

namespace {

double Ms(const std::function<void()>& fn)
{
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    CDataBaseOperation db;
    if (db.OpenDataBase() != 1) return 1;

    const std::string password = "Op3rator#2024";
    const std::string sample = store::HashPassword(password);
    const int iterations = std::atoi(sample.c_str() + sample.find('$') + 1);
    std::printf("stored form: pbkdf2-sha256, %d iterations, 16-byte salt\n", iterations);
    std::printf("baseline: one bare PKCS5_PBKDF2_HMAC (SHA-256, %d iterations, 32 bytes)\n", iterations);

    std::vector<double> bare, save, logon;
    const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char out[32];
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(Ms([&] {
            failed += PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, iterations,
                                        EVP_sha256(), sizeof out, out) != 1;
        }));
        _stAccountInfo account{};
        CopyToField(account.szAccount, sizeof account.szAccount, "operator" + std::to_string(i));
        CopyToField(account.szPassword, sizeof account.szPassword, password);
        save.push_back(Ms([&] { failed += db.InsertAccountInfo(account) != 1; }));
        logon.push_back(Ms([&] {
            int match = 0;
            failed += db.CheckAccountLogon(account, match) != 1 || match != 1;
        }));
    }
    db.CloseDataBase();
    const bench::Stats b = bench::Of(bare), s = bench::Of(save), l = bench::Of(logon);
    std::printf("bare PBKDF2:      min %7.1f median %7.1f ms\n", b.min, b.median);
    std::printf("account save:     min %7.1f median %7.1f ms | ratio %.2f\n", s.min, s.median, s.median / b.median);
    std::printf("account log-on:   min %7.1f median %7.1f ms | ratio %.2f\n", l.min, l.median, l.median / b.median);
    if (failed) std::fprintf(stderr, "%d calls failed\n", failed);
    for (const auto& [what, st] : {std::pair{"an account saved", s}, std::pair{"a log-on", l}})
        bench::Verdict(bench::Text("accounts: %s (PBKDF2-SHA256)", what),
                       bench::Text("%.1f ms (median), %.2fx one bare PKCS5_PBKDF2_HMAC", st.median, st.median / b.median),
                       "100-300 ms", st.median >= 100 && st.median <= 300 && failed == 0);
    return failed ? 1 : 0;
}
