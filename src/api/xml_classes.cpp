/*
 * Gives scripts the classes XmlElement and XmlDocument on top of a tree of reference-counted
 * CXmlNode objects. A script instance carries a node pointer and owns one reference to that node,
 * which its release hook gives back, so several instances can stand for the same node. A method
 * first fetches and checks the node of `self`, then reads its arguments and works on the tree.
 * Nodes found in the tree go back to the script through PushNode, each time in a new instance,
 * while constructors install theirs through Construct.
 */
#include "api/xml_classes.h"

#include <cinttypes>
#include <cstdio>
#include <new>
#include <string>

#include "api/entity_class.h"
#include "api/native_args.h"
#include "script/xml_tree.h"

namespace {

// The tag tells GetTaggedInstance which class to accept, so a document handed to an element method
// is turned away before its node is used.
SQUserPointer ElementTag() {
    return ScriptClassTag(g_xmlElementClassDecl);
}

SQUserPointer DocumentTag() {
    return ScriptClassTag(g_xmlDocumentClassDecl);
}

// Squirrel calls this when it frees an instance. The pointer is null for an instance that never
// got a node, and then there is nothing to release.
SQInteger ReleaseXmlInstance(SQUserPointer p, SQInteger) {
    if (p) static_cast<CXmlNode*>(p)->Release();
    return 1;
}

// Pushes a new instance with a reference of its own: an XmlDocument for a document, an
// XmlElement for an element, null for no node.
SQInteger PushNode(HSQUIRRELVM vm, CXmlNode* node) {
    // Text nodes and other node types have no script class, so they come out as null, the same as
    // a missing node.
    if (!node || (node->Type() != XmlNodeType::Document && !node->IsElement())) {
        sq_pushnull(vm);
        return 1;
    }
    // The reference is taken before the instance exists, because the instance's release hook will
    // give one back. Without it, freeing the instance would use up a reference that belongs to the
    // tree.
    node->AddRef();
    const char* className = node->IsElement() ? "XmlElement" : "XmlDocument";
    if (!NewNativeInstance(vm, className, node, ReleaseXmlInstance)) {
        // No instance was made, so no hook will run and the reference taken above has to be
        // returned here.
        node->Release();
        sq_pushnull(vm);
    }
    return 1;
}

// The node of `self`. Null with the script error raised (error holds the native's result):
// "invalid instance type" for another class, "'self' is not an instance of <Class>" for an
// instance made without its constructor.
CXmlNode* FetchSelf(HSQUIRRELVM vm, SQUserPointer tag, const char* notAnInstance, SQInteger& error) {
    // `found` and the pointer answer different questions: `found` is false for an instance of
    // another class, while a true `found` with a null pointer is the right class without a node.
    bool found = false;
    auto* node = static_cast<CXmlNode*>(GetTaggedInstance(vm, 1, tag, &found));
    if (!found) {
        error = RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        return nullptr;
    }
    if (!node) error = RaiseScriptError(vm, notAnInstance);
    return node;
}

CXmlNode* SelfElement(HSQUIRRELVM vm, SQInteger& error) {
    return FetchSelf(vm, ElementTag(), "'self' is not an instance of XmlElement", error);
}

CXmlNode* SelfDocument(HSQUIRRELVM vm, SQInteger& error) {
    return FetchSelf(vm, DocumentTag(), "'self' is not an instance of XmlDocument", error);
}

// A name or text argument: a string as it is; anything else records the wrong-type error and
// counts as the empty text.
std::string TextArg(HSQUIRRELVM vm, SQInteger index) {
    std::string text;
    ReadStringArg(vm, index, text);
    return text;
}

// The key of _get or _set as the "not a member" error shows it.
std::string KeyText(HSQUIRRELVM vm) {
    // A key that is not a string is described rather than read with TextArg, which would record a
    // wrong-type error and leave the name in the message empty.
    if (sq_gettype(vm, 2) == OT_STRING) return TextArg(vm, 2);
    return DescribeScriptValue(vm, 2);
}

SQInteger NotAMember(HSQUIRRELVM vm, const char* className) {
    // The key is cut at 100 characters. With the longer class name the message then has at most
    // 133, so it fits the buffer and the class name at its end is never cut off.
    char text[200];
    std::snprintf(text, sizeof(text), "'%.100s' is not a member of %s", KeyText(vm).c_str(), className);
    return RaiseScriptError(vm, text);
}

// Installs a new node in the instance being constructed; a node it held before is released.
SQInteger Construct(HSQUIRRELVM vm, SQUserPointer tag, CXmlNode* node, const char* failure) {
    // Construct takes over the caller's reference to `node`: it ends up either in the instance or
    // released on a failure path, so callers must not release it themselves.
    bool found = false;
    auto* previous = static_cast<CXmlNode*>(GetTaggedInstance(vm, 1, tag, &found));
    if (!found) {
        if (node) node->Release();
        return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    }
    // A null node means that the allocation failed. It is tested first, so a null pointer is never
    // installed in the instance.
    if (!node || SQ_FAILED(sq_setinstanceup(vm, 1, node))) {
        if (node) node->Release();
        return RaiseScriptError(vm, failure);
    }
    // From here on the instance owns the new node, and the hook will release it.
    sq_setreleasehook(vm, 1, ReleaseXmlInstance);
    // There is a previous node when a script calls the constructor again on a finished instance.
    // It is released only after the new one is in place, so a failed call leaves the instance with
    // its old node.
    if (previous) previous->Release();
    return 0;
}

// FirstChild and NextSibling: no argument, or one name.
SQInteger PushChildElement(HSQUIRRELVM vm, CXmlNode* node, bool sibling, const char* failure) {
    // The count leaves out `self`, so 0 asks for an element of any name and 1 for one with the
    // name at index 2.
    const SQInteger args = ScriptArgCount(vm);
    if (args > 1) return RaiseScriptError(vm, failure);
    std::string name;
    if (args == 1) name = TextArg(vm, 2);
    // Null stands for any name. Otherwise the pointer refers into `name`, which therefore must
    // live until the search below is done.
    const char* wanted = args == 1 ? name.c_str() : nullptr;
    return PushNode(vm, sibling ? node->NextSiblingElement(wanted) : node->FirstChildElement(wanted));
}

// The XmlElement argument at index 2. Null with the error raised when it is no XmlElement
// ("invalid instance type") or has no element (failure).
CXmlNode* ElementArg(HSQUIRRELVM vm, const char* failure, SQInteger& error) {
    // Works like FetchSelf, but on the first argument, and the message for an instance without a
    // node is the calling method's own failure text.
    bool found = false;
    auto* node = static_cast<CXmlNode*>(GetTaggedInstance(vm, 2, ElementTag(), &found));
    if (!found) {
        error = RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        return nullptr;
    }
    if (!node) error = RaiseScriptError(vm, failure);
    return node;
}

// ---------------------------------------------------------------------------------------------
// XmlElement

SQInteger ElementTypeOf(HSQUIRRELVM vm) {
    sq_pushstring(vm, "XmlElement", -1);
    return 1;
}

SQInteger ElementConstructor(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 1) return RaiseScriptError(vm, "XmlElement() failed");
    const std::string name = TextArg(vm, 2);
    // The allocation does not throw: when it fails, Construct receives null and raises the failure
    // text as a script error.
    return Construct(vm, ElementTag(), new (std::nothrow) CXmlNode(XmlNodeType::Element, name), "XmlElement() failed");
}

SQInteger ElementGet(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfElement(vm, error);
    if (!self) return error;
    const std::string key = TextArg(vm, 2);
    if (key == "Text") {
        // Only the first child counts as the text. An element that starts with a child element
        // gives null, even when text follows later.
        const CXmlNode* first = self->FirstChild();
        if (!first || first->Type() != XmlNodeType::Text) {
            sq_pushnull(vm);
            return 1;
        }
        // The length is passed along, so Squirrel does not have to look for a terminating zero and
        // text that contains one is kept whole.
        sq_pushstring(vm, first->Value().c_str(), static_cast<SQInteger>(first->Value().size()));
        return 1;
    }
    if (key == "Name") {
        // For an element node, the value is its name.
        sq_pushstring(vm, self->Value().c_str(), static_cast<SQInteger>(self->Value().size()));
        return 1;
    }
    return NotAMember(vm, "XmlElement");
}

SQInteger ElementSet(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfElement(vm, error);
    if (!self) return error;
    // The type is tested before the read, so a key that is no string leads only to the
    // not-a-member error, with no wrong-type error recorded as well.
    const std::string key = sq_gettype(vm, 2) == OT_STRING ? TextArg(vm, 2) : std::string();
    if (key == "Text") {
        // Appended: earlier text stays.
        self->AdoptChild(new CXmlNode(XmlNodeType::Text, TextArg(vm, 3)));
        // The element took over the new text node, so it is not released here. After setting "a"
        // and then "b" on an empty element, the getter still gives "a", the first child.
        return ReturnBool(vm, true);
    }
    if (key == "Name") {
        self->SetValue(TextArg(vm, 3));
        return ReturnBool(vm, true);
    }
    return NotAMember(vm, "XmlElement");
}

SQInteger ElementClear(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfElement(vm, error);
    if (!self) return error;
    self->ClearChildren();
    return 0;
}

SQInteger ElementGetAttribute(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfElement(vm, error);
    if (!self) return error;
    const std::string* value = self->FindAttribute(TextArg(vm, 2));
    // A missing attribute gives null and one that is present but empty gives an empty string, so a
    // script can tell them apart.
    if (!value) {
        sq_pushnull(vm);
        return 1;
    }
    sq_pushstring(vm, value->c_str(), static_cast<SQInteger>(value->size()));
    return 1;
}

SQInteger ElementSetAttribute(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfElement(vm, error);
    if (!self) return error;
    const std::string name = TextArg(vm, 2);
    std::string value;
    char text[64];
    // Attributes are stored as text, so numbers are formatted here according to their script type.
    // Anything else goes through TextArg, which takes strings as they are.
    switch (sq_gettype(vm, 3)) {
        case OT_INTEGER:
            std::snprintf(text, sizeof(text), "%" PRId64, ReadIntArg(vm, 3));
            value = text;
            break;
        case OT_FLOAT:
            // This format keeps six significant digits and drops trailing zeros: 2.0 is stored as
            // "2" and 1234567.0 as "1.23457e+06". A script that needs more digits has to pass its
            // own string.
            std::snprintf(text, sizeof(text), "%g", ReadFloatArg(vm, 3));
            value = text;
            break;
        default:
            value = TextArg(vm, 3);
            break;
    }
    self->SetAttribute(name, value);
    return ReturnBool(vm, true);
}

SQInteger ElementRemoveAttribute(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfElement(vm, error);
    if (!self) return error;
    // The outcome is not looked at, so the script gets true also when there was no such attribute.
    self->RemoveAttribute(TextArg(vm, 2));
    return ReturnBool(vm, true);
}

SQInteger ElementFirstChild(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfElement(vm, error);
    if (!self) return error;
    return PushChildElement(vm, self, false, "XmlElement::FirstChild() failed");
}

SQInteger ElementNextSibling(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfElement(vm, error);
    if (!self) return error;
    return PushChildElement(vm, self, true, "XmlElement::NextSibling() failed");
}

SQInteger ElementLinkChild(HSQUIRRELVM vm) {
    constexpr const char* FAILED = "XmlElement::LinkChild() failed";
    SQInteger error = 0;
    CXmlNode* self = SelfElement(vm, error);
    if (!self) return error;
    // `self` is checked before the argument, so when both are wrong the script sees the error for
    // `self`.
    CXmlNode* child = ElementArg(vm, FAILED, error);
    if (!child) return error;
    // Refused for an element that has a parent, one that holds self, or a tree too deep.
    if (!LinkXmlElement(self, child)) return RaiseScriptError(vm, FAILED);
    return ReturnBool(vm, true);
}

SQInteger ElementLinkSibling(HSQUIRRELVM vm) {
    constexpr const char* FAILED = "XmlElement::LinkSibling() failed";
    SQInteger error = 0;
    CXmlNode* self = SelfElement(vm, error);
    if (!self) return error;
    // The new sibling goes under the parent of `self`, so an element without a parent cannot take
    // one and the call raises the failure text.
    CXmlNode* sibling = ElementArg(vm, FAILED, error);
    if (!sibling) return error;
    // Appended as the parent's last child, not right after self.
    if (!self->Parent() || !LinkXmlElement(self->Parent(), sibling)) return RaiseScriptError(vm, FAILED);
    return ReturnBool(vm, true);
}

SQInteger ElementRemoveChild(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfElement(vm, error);
    if (!self) return error;
    const std::string name = TextArg(vm, 2);
    // One call removes one element, the first with this name. To remove all of them, a script
    // repeats the call until it returns false.
    CXmlNode* child = self->FirstChildElement(name.c_str());
    if (!child) return ReturnBool(vm, false);
    // Only the tree lets go of the child here. An instance that a script still holds for it has a
    // reference of its own.
    self->RemoveChild(child);
    return ReturnBool(vm, true);
}

SQInteger ElementRemoveSibling(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfElement(vm, error);
    if (!self) return error;
    const std::string name = TextArg(vm, 2);
    // The search runs forward from `self`, so an element of the same name that stands before it is
    // not found.
    CXmlNode* sibling = self->NextSiblingElement(name.c_str());
    if (!sibling || !self->Parent()) return ReturnBool(vm, false);
    self->Parent()->RemoveChild(sibling);
    return ReturnBool(vm, true);
}

SQInteger ElementParent(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfElement(vm, error);
    if (!self) return error;
    // The top element's parent can be the document, and PushNode then returns an XmlDocument. An
    // element that is linked nowhere gives null.
    return PushNode(vm, self->Parent());
}

// ---------------------------------------------------------------------------------------------
// XmlDocument

SQInteger DocumentTypeOf(HSQUIRRELVM vm) {
    sq_pushstring(vm, "XmlDocument", -1);
    return 1;
}

SQInteger DocumentConstructor(HSQUIRRELVM vm) {
    // One argument names the document (nothing is loaded); any other count: no name.
    const std::string name = ScriptArgCount(vm) == 1 ? TextArg(vm, 2) : std::string();
    // The name becomes the document node's value, which LoadFile and SaveFile use as the path when
    // they are called without an argument.
    return Construct(vm, DocumentTag(), new (std::nothrow) CXmlNode(XmlNodeType::Document, name),
                     "XmlDocument() failed");
}

SQInteger DocumentGet(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfDocument(vm, error);
    if (!self) return error;
    if (TextArg(vm, 2) != "Name") return NotAMember(vm, "XmlDocument");
    sq_pushstring(vm, self->Value().c_str(), static_cast<SQInteger>(self->Value().size()));
    return 1;
}

SQInteger DocumentSet(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfDocument(vm, error);
    if (!self) return error;
    // The type test comes first and stops the read of a key that is no string, as in the element's
    // setter.
    if (sq_gettype(vm, 2) != OT_STRING || TextArg(vm, 2) != "Name") return NotAMember(vm, "XmlDocument");
    self->SetValue(TextArg(vm, 3));
    return ReturnBool(vm, true);
}

SQInteger DocumentClear(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfDocument(vm, error);
    if (!self) return error;
    // With its children gone the document accepts a new top element again, because LinkChild
    // refuses a document that has any child.
    self->ClearChildren();
    return 0;
}

SQInteger DocumentLoadFile(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfDocument(vm, error);
    if (!self) return error;
    const SQInteger args = ScriptArgCount(vm);
    if (args > 1) return RaiseScriptError(vm, "XmlDocument::LoadFile() failed");
    // The name changes first, also when the load then fails.
    if (args == 1) self->SetValue(TextArg(vm, 2));
    // Without an argument the file named by the current name is loaded. A failed load is reported
    // as false and not as a script error, so the script has to test the result.
    return ReturnBool(vm, LoadXmlDocumentFile(self, self->Value()));
}

SQInteger DocumentSaveFile(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfDocument(vm, error);
    if (!self) return error;
    const SQInteger args = ScriptArgCount(vm);
    if (args > 1) return RaiseScriptError(vm, "XmlDocument::SaveFile() failed");
    // Unlike LoadFile, a path given here is used for this one save and does not become the
    // document's name.
    const std::string path = args == 1 ? TextArg(vm, 2) : self->Value();
    return ReturnBool(vm, SaveXmlDocumentFile(self, path));
}

SQInteger DocumentFirstChild(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CXmlNode* self = SelfDocument(vm, error);
    if (!self) return error;
    // The search looks at elements only, so in a loaded document with a declaration it passes over
    // that and gives the top element.
    return PushChildElement(vm, self, false, "XmlDocument::FirstChild() failed");
}

SQInteger DocumentLinkChild(HSQUIRRELVM vm) {
    constexpr const char* FAILED = "XmlDocument::LinkChild() failed";
    SQInteger error = 0;
    CXmlNode* self = SelfDocument(vm, error);
    if (!self) return error;
    // The argument must be an XmlElement. Another document fails the tag test and raises the
    // invalid-instance error.
    CXmlNode* child = ElementArg(vm, FAILED, error);
    if (!child) return error;
    // Only into a document without any child (a loaded declaration counts).
    if (self->FirstChild() || !LinkXmlElement(self, child)) return RaiseScriptError(vm, FAILED);
    return ReturnBool(vm, true);
}

// Counts and type letters include `self` here: GetAttribute takes one name and states 2 with "xs".
// FirstChild and NextSibling state 0 because their argument is optional and PushChildElement
// checks the count. The row of nulls ends the table, so new methods go above it.
const ScriptMethodDecl kElementMethods[] = {
    {"constructor", ElementConstructor, -1, "."},
    {"_typeof", ElementTypeOf, 1, nullptr},
    {"_get", ElementGet, 2, "xs"},
    {"_set", ElementSet, 3, "xs|n"},
    {"Clear", ElementClear, 1, "x"},
    {"GetAttribute", ElementGetAttribute, 2, "xs"},
    {"SetAttribute", ElementSetAttribute, 3, "xss|n"},
    {"RemoveAttribute", ElementRemoveAttribute, 2, "xs"},
    {"FirstChild", ElementFirstChild, 0, nullptr},
    {"NextSibling", ElementNextSibling, 0, nullptr},
    {"LinkChild", ElementLinkChild, 2, "xx"},
    {"LinkSibling", ElementLinkSibling, 2, "xx"},
    {"RemoveChild", ElementRemoveChild, 2, "xs"},
    {"RemoveSibling", ElementRemoveSibling, 2, "xs"},
    {"Parent", ElementParent, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

// LoadFile, SaveFile and FirstChild state 0 for the same reason: each takes an optional argument
// and refuses more than one itself.
const ScriptMethodDecl kDocumentMethods[] = {
    {"constructor", DocumentConstructor, -1, "."},
    {"_typeof", DocumentTypeOf, 1, nullptr},
    {"_get", DocumentGet, 2, "xs"},
    {"_set", DocumentSet, 3, "xs|n"},
    {"Clear", DocumentClear, 1, "x"},
    {"LoadFile", DocumentLoadFile, 0, nullptr},
    {"SaveFile", DocumentSaveFile, 0, nullptr},
    {"FirstChild", DocumentFirstChild, 0, nullptr},
    {"LinkChild", DocumentLinkChild, 2, "xx"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The class names here and in the next declaration must match the ones PushNode passes to
// NewNativeInstance, which looks for the class by name.
const ScriptClassDecl g_xmlDocumentClassDecl = {"XmlDocument", nullptr, kDocumentMethods};
const ScriptClassDecl g_xmlElementClassDecl = {"XmlElement", nullptr, kElementMethods};
