// The check of an uploaded configuration at its size limit (1.5 MiB): text,
// model, completeness and every line against the command grammar, in its
// block. Target: under 100 ms on the host.
#include <benchmark/benchmark.h>

#include <string>

#include "admin/cfgBackup.h"
#include "engine/cli_grammar.h"
#include "pal/product.h"

namespace {

std::string l_upload() {
    product::load(std::string(AP_BENCH_SOURCE_DIR) + "/host/pal/product.default.conf");
    cli_grammar_add_block(CliMode::Config, "benchblock {n:int}", nullptr, CliMode::Ssid);
    cli_grammar_add(CliMode::Ssid, "description {text:line}", "bench_line", "");
    cli_grammar_add(CliMode::Config, "benchline {n:int} name {s:word}", "bench_line", "");
    std::string text = std::string("!") + getDevModleName() + "\r\n#\r\n";
    for (int i = 0; text.size() < 1572864 - 64; ++i) {
        if (i % 4 == 0) text += "benchblock " + std::to_string(i) + "\r\ndescription line " + std::to_string(i) + "\r\n#\r\n";
        text += "benchline " + std::to_string(i) + " name w" + std::to_string(i) + "\r\n";
    }
    return text + "end\r\n";
}

void BM_UploadCheck(benchmark::State &state) {
    static const std::string text = l_upload();
    std::string why;
    for (auto _ : state)
        if (cfgBackup::check(text, &why) != 0) state.SkipWithError(why.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_UploadCheck)->Unit(benchmark::kMillisecond);

}  // namespace
