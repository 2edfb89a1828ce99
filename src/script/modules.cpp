#include "script/modules.h"

#include "core/log.h"
#include "platform/dynlib.h"
#include "script/manifest.h"

namespace {

constexpr size_t MAX_MODULE_PATH = 255;

ModuleClassTags g_classTags = {};

}  // namespace

const ModuleSquirrelApi& GetModuleSquirrelApi() {
    static const ModuleSquirrelApi* api = [] {
        ModuleSquirrelApi* table = new ModuleSquirrelApi();
#define QF_MODULE_API_FILL(name) table->name = &::name;
        QF_MODULE_API_FUNCTIONS(QF_MODULE_API_FILL)
#undef QF_MODULE_API_FILL
        return table;
    }();
    return *api;
}

ModuleClassTags& MutableModuleClassTags() {
    return g_classTags;
}

CScriptModuleList::CScriptModuleList() {
    GetModuleSquirrelApi();
}

CScriptModuleList::~CScriptModuleList() {
    UnloadAll();
}

bool CScriptModuleList::Load(HSQUIRRELVM vm, const char* name) {
    if (!name || !*name || !IsContainedName(name)) return false;
    // Not a folder of its own either: "Modules/" + "/x" or a trailing separator.
    if (name[0] == '/' || name[0] == '\\') return false;
    std::string path = std::string("Modules/") + name + ".dll";
    if (path.size() > MAX_MODULE_PATH) return false;

    void* library = qf::OpenLibrary(path.c_str());
    if (!library) return false;
    auto load = reinterpret_cast<ModuleLoadFn>(qf::FindLibrarySymbol(library, "SQLoad"));
    auto callback = reinterpret_cast<ModuleCallbackFn>(qf::FindLibrarySymbol(library, "SQCallback"));
    auto pulse = reinterpret_cast<ModulePulseFn>(qf::FindLibrarySymbol(library, "SQPulse"));
    // A library without its exports keeps the reference it got: it may have run code of its
    // own on loading, and unmapping it again is not known to be safe.
    if (!load || !callback || !pulse) return false;

    CScriptModule module;
    module.path = path;
    module.library = library;
    module.callback = callback;
    module.pulse = pulse;
    m_modules.push_back(module);

    const int loaded = load(vm, &GetModuleSquirrelApi());
    callback(0, &g_classTags);
    return loaded == 0;
}

void CScriptModuleList::PulseAll() {
    // By index: a module's pulse never changes the list, but stay safe if it grows.
    for (size_t i = 0; i < m_modules.size(); ++i)
        if (m_modules[i].pulse) m_modules[i].pulse();
}

void CScriptModuleList::UnloadAll() {
    std::vector<CScriptModule> modules;
    modules.swap(m_modules);
    for (CScriptModule& m : modules) {
        auto unload = reinterpret_cast<ModuleUnloadFn>(qf::FindLibrarySymbol(m.library, "SQUnload"));
        if (unload && unload() == 0) qf::CloseLibrary(m.library);
    }
}
