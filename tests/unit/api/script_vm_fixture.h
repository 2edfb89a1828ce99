#pragma once
// A bare script VM for running snippets against the natives: the snippet's value, or the
// error it raised, or the VM's last error after it ran.

#include <squirrel.h>

#include <string>

class CSnippetVM {
public:
    CSnippetVM();
    ~CSnippetVM();
    CSnippetVM(const CSnippetVM&) = delete;
    CSnippetVM& operator=(const CSnippetVM&) = delete;

    HSQUIRRELVM vm() const { return m_vm; }

    // Compiles and runs "return (<expression>)"-style code. On success returns true and
    // m_result holds the returned value as text ("null", "true", "5", "1.5", "abc",
    // "Colour(44,255,2,255)" for a Colour is up to the test); on a script error returns
    // false and m_error holds its text.
    bool Run(const std::string& code);
    // The VM's last error after the last Run, as text ("" when it is null).
    std::string LastError();

    std::string m_result;
    std::string m_error;

private:
    HSQUIRRELVM m_vm;
};
