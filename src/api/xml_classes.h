#pragma once
// The XmlDocument and XmlElement script classes over the server's own XML trees
// (script/xml_tree.h). Unlike the entity classes, an instance holds a reference on its node:
// every handing of a node to a script (constructor, FirstChild, NextSibling, Parent) makes a
// new instance with a reference of its own, released with the instance. A node removed from
// its tree therefore stays usable by the scripts that hold it.
//
// Thread: the thread running the calling script.

#include "script/binding.h"

extern const ScriptClassDecl g_xmlDocumentClassDecl;
extern const ScriptClassDecl g_xmlElementClassDecl;
