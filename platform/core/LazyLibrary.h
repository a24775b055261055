#pragma once
// A library of the system opened when a feature first needs it instead of when the program starts: a
// start that never connects to PostgreSQL, sends mail or writes Excel loads neither libpq, libcurl nor
// libxlsxwriter, nor the TLS, Kerberos, LDAP and zip libraries they bring. A feature lists the calls it
// makes once (a list of names its header declares, KV_LAZY_CALLS) and gets them all together on first use.
#include <QString>

namespace kv {

// The library by its file name (its soname), opened once and kept open; raises EFileError naming it
// when it cannot be opened. Safe from any thread.
void *OpenSystemLibrary(const char *soname);

// A call of the library; raises EFileError naming the library and the call when it has none such.
void *SystemLibraryCall(void *library, const char *soname, const char *name);

} // namespace kv

// struct <type> { <one pointer per call, typed as the header declares it> }; and
// `const <type> &<getter>()`, which opens the library and finds every call the first time.
#define KV_LAZY_CALL_MEMBER(name) decltype(&::name) name = nullptr;
#define KV_LAZY_CALL_FIND(name) \
    c.name = reinterpret_cast<decltype(c.name)>(::kv::SystemLibraryCall(library, soname, #name));
#define KV_LAZY_CALLS_TYPE(type, list) \
    struct type {                      \
        list(KV_LAZY_CALL_MEMBER)      \
    };
#define KV_LAZY_CALLS_GETTER(type, getter, list, soname_) \
    const type &getter()                                   \
    {                                                      \
        static const type calls = [] {                     \
            const char *soname = soname_;                  \
            void *library = ::kv::OpenSystemLibrary(soname); \
            type c;                                        \
            list(KV_LAZY_CALL_FIND)                        \
            return c;                                      \
        }();                                               \
        return calls;                                      \
    }
