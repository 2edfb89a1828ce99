/*
 * Fits the shared CMarkerClass template to spheres. SphereKind supplies the pool calls, limits and
 * network messages, and the template supplies creation, lookup, keys and removal on top of them.
 * The natives here settle the argument count, then pass on to the template whether a colour was
 * given and whether the sphere is for the world or for one client.
 */
#include "api/sphere_class.h"

#include "api/marker_class.h"
#include "net/family_sphere.h"
#include "net/streaming.h"
#include "world/sphere_pool.h"

namespace {

// A set of static members that the template calls by name, so these names and signatures must
// match what CMarkerClass uses. World and client spheres have separate lookup, allocation and
// deletion calls.
struct SphereKind {
    using Pool = CSpherePool;
    static constexpr uint32_t SCRIPT_KIND = SCRIPT_ENTITY_SPHERE;
    static constexpr OwnedKind OWNED = OWNED_SPHERE;
    static constexpr size_t CAPACITY = MAX_SPHERES;
    static constexpr const char* NOT_MEMBER = "'%s' is not a member of Sphere";
    // A function, because g_sphereClassInfo is itself built further down from members of the
    // template that uses this struct.
    static const EntityClassInfo& Info() { return g_sphereClassInfo; }

    static Pool* Lookup(uint16_t id) { return LookupSphere(id); }
    static Pool* LookupClient(uint8_t owner, uint16_t id) { return LookupClientSphere(owner, id); }
    static Pool* Allocate() { return AllocateSphere(); }
    static Pool* AllocateClient(uint8_t owner) { return AllocateClientSphere(owner); }
    static void Delete(Pool* c) { DeleteSphere(c); }
    static void DeleteClient(Pool* c) { DeleteClientSphere(c); }
    static size_t WorldCount() { return SphereTable.Count(); }
    // The alpha stays.
    static void StoreColour(Pool& c, int32_t r, int32_t g, int32_t b) { c.SetColour(r, g, b); }

    static void SendCreate(Pool* c) { SendSphereCreate(c); }
    static void SendRemove(Pool* c) { SendSphereRemove(c); }
    static void SendPos(const Pool* c) { SendSpherePos(c); }
    static void SendRadius(const Pool* c) { SendSphereRadius(c); }
    static void SendType(const Pool* c) { SendSphereType(c); }
    static void SendColour(const Pool* c) { SendSphereColour(c); }
    static void SendVirtualWorld(const Pool* c) { SendSphereVirtualWorld(c); }
};

using Sphere = CMarkerClass<SphereKind>;

const ScriptMethodDecl kSphereMethods[] = {
    {"_typeof", EntityTypeOf<g_sphereClassInfo>, 1, nullptr},
    {"_set", EntitySet<g_sphereClassInfo>, 3, "xs|n"},
    {"_get", EntityGet<g_sphereClassInfo>, 2, "xs"},
    {"_cmp", EntityCompare<g_sphereClassInfo>, 2, "xx"},
    {"Remove", Sphere::Remove, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

// The same text for too many arguments.
SQInteger NullAfterTooFewArguments(HSQUIRRELVM vm, const char* text) {
    // The text is recorded and not raised, so the calling script carries on with null as the
    // result.
    RecordScriptError(vm, text);
    sq_pushnull(vm);
    return 1;
}

// CreateSphere(pos, radius[, Colour])
SQInteger NativeCreateSphere(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 2 && args != 3) return NullAfterTooFewArguments(vm, "CreateSphere() - Not enough arguments");
    // The difference is the number of colour arguments: two arguments give 0, three give 1.
    return Sphere::Create(vm, static_cast<int>(args - 2), false);
}

// CreateClientSphere(pos, radius[, Colour], player)
SQInteger NativeCreateClientSphere(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 3 && args != 4) return NullAfterTooFewArguments(vm, "CreateClientSphere() - Not enough arguments");
    // The player counts as required here, so three arguments mean no colour and four mean one.
    return Sphere::Create(vm, static_cast<int>(args - 3), true);
}

// FindSphere(id[, player])
SQInteger NativeFindSphere(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 1 && args != 2) {  // nothing recorded
        sq_pushnull(vm);
        return 1;
    }
    return Sphere::Find(vm, args);
}

// Count 0 leaves the argument check to the handlers, which accept more than one count or answer
// null themselves.
const ScriptNativeDecl kSphereNatives[] = {
    {"CreateSphere", NativeCreateSphere, 0, nullptr},
    {"CreateClientSphere", NativeCreateClientSphere, 0, nullptr},
    {"FindSphere", NativeFindSphere, 0, nullptr},
    {"GetSphereCount", Sphere::Count, 0, nullptr},
};

}  // namespace

const ScriptClassDecl g_sphereClassDecl = {"Sphere", nullptr, kSphereMethods};
const EntityClassInfo g_sphereClassInfo = {"Sphere", ScriptClassTag(g_sphereClassDecl), Sphere::Exists,
                                           Sphere::PROPERTIES, Sphere::PROPERTY_COUNT};
const ScriptNativeGroup g_sphereNatives = {kSphereNatives, sizeof(kSphereNatives) / sizeof(kSphereNatives[0])};

CSpherePool* ResolveSphere(const ScriptEntityRef& ref) {
    return Sphere::Resolve(ref);
}

IRefCounter* LookupSphereObject(const ScriptEntityRef& ref) {
    // The same lookup as ResolveSphere, returned as the reference-counted base for code that does
    // not know the sphere type.
    return Sphere::Resolve(ref);
}

bool PushSphereInstance(HSQUIRRELVM vm, const CSpherePool& sphere) {
    return Sphere::PushInstance(vm, sphere);
}

// Links the sphere code to two others: the ownership record gets its hooks, and the streaming code
// gets each new interval, in milliseconds, through the sink.
void InstallSphereClass() {
    Sphere::InstallHooks();
    // The sphere table sets the pass interval as world spheres come and go.
    SetSphereIntervalSink([](uint64_t ms) { g_sphereStreamInterval.store(ms); });
}
