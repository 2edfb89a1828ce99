#pragma once
// A bare script VM for running snippets against the natives: the snippet's value, or the
// error it raised, or the VM's last error after it ran. NativesVMTest is the fixture for a
// snippet VM with the whole script API installed.

#include <gtest/gtest.h>
#include <squirrel.h>

#include <cstddef>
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

// One snippet and what it gives: its result, or the script error it raised, and the VM's last
// error after it ran (null: not checked).
struct SSnippetCase {
    const char* code;
    bool ok;
    const char* text;
    const char* lastError = nullptr;
};

// Runs each case with the VM's last error cleared first; each must leave the stack empty.
void RunSnippetCases(CSnippetVM& vm, const SSnippetCase* cases, size_t count);

// A snippet VM with the script API installed, the root delegate and every native registered,
// attached as the running VM for the test.
class NativesVMTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void RunCases(const SSnippetCase* cases, size_t count) { RunSnippetCases(m_vm, cases, count); }

    CSnippetVM m_vm;
};
