// The script data natives on a full store (65,535 data), called from a script VM as scripts
// call them, and the script data list (127/5) of 1,000 short data and of a full store.
#include <benchmark/benchmark.h>
#include <squirrel.h>

#include <string>

#include "api/native_registry.h"
#include "api/script_api.h"
#include "net/codec.h"
#include "net/family_game.h"
#include "script/binding.h"
#include "script/script_data.h"

namespace {

void FillStore(size_t count, const char* value) {
    ReleaseAllScriptData();
    for (size_t i = 0; i < count; ++i) CreateScriptDatum(("datum_" + std::to_string(i)).c_str(), value);
}

// A VM with the natives and a function calling one of them with a name and a value.
struct CBenchVM {
    CBenchVM() {
        InitStringCompressor();
        InstallScriptApi();
        vm = sq_open(1024);
        AttachVM(vm);
        InstallRootDelegate(vm);
        RegisterScriptNatives(vm);
        const char* source =
            "function set(n, v) { return SetScriptData(n, v); }\n"
            "function get(n) { return GetScriptData(n); }\n";
        sq_pushroottable(vm);
        sq_compilebuffer(vm, source, static_cast<SQInteger>(std::char_traits<char>::length(source)), "bench", SQTrue);
        sq_pushroottable(vm);
        sq_call(vm, 1, SQFalse, SQTrue);
        sq_settop(vm, 0);
    }
    ~CBenchVM() {
        DetachVM();
        sq_close(vm);
    }
    // Calls the root function with the arguments pushed by push.
    template <typename Push>
    void Call(const char* function, Push push) {
        sq_pushroottable(vm);
        sq_pushstring(vm, function, -1);
        sq_rawget(vm, -2);
        sq_pushroottable(vm);
        const SQInteger args = push(vm);
        sq_call(vm, 1 + args, SQTrue, SQFalse);
        sq_settop(vm, 0);
    }
    HSQUIRRELVM vm;
};

void BM_SetScriptDataFullStore(benchmark::State& state) {
    FillStore(MAX_SCRIPT_DATA, "0");
    CBenchVM bench;
    size_t i = 0;
    for (auto _ : state) {
        const std::string name = "datum_" + std::to_string(i++ % MAX_SCRIPT_DATA);
        bench.Call("set", [&](HSQUIRRELVM vm) {
            sq_pushstring(vm, name.c_str(), -1);
            sq_pushinteger(vm, static_cast<SQInteger>(i));
            return 2;
        });
    }
    ReleaseAllScriptData();
}
BENCHMARK(BM_SetScriptDataFullStore);

void BM_GetScriptDataFullStore(benchmark::State& state) {
    FillStore(MAX_SCRIPT_DATA, "12345");
    CBenchVM bench;
    size_t i = 0;
    for (auto _ : state) {
        const std::string name = "datum_" + std::to_string(i++ % MAX_SCRIPT_DATA);
        bench.Call("get", [&](HSQUIRRELVM vm) {
            sq_pushstring(vm, name.c_str(), -1);
            return 1;
        });
    }
    ReleaseAllScriptData();
}
BENCHMARK(BM_GetScriptDataFullStore);

// The list as the game loop builds it for one request.
void BM_ScriptDataList(benchmark::State& state) {
    InitStringCompressor();
    FillStore(static_cast<size_t>(state.range(0)), state.range(0) == 1000 ? "7" : std::string(255, 'v').c_str());
    size_t bytes = 0;
    for (auto _ : state) {
        CBitWriter w;
        WriteScriptDataList(w);
        bytes = w.GetNumberOfBytesUsed();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    ReleaseAllScriptData();
}
BENCHMARK(BM_ScriptDataList)->Arg(1000)->Arg(MAX_SCRIPT_DATA)->Unit(benchmark::kMillisecond);

}  // namespace
