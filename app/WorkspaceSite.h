#pragma once
// What the pages and strips of a session tab ask of the workspace that owns them: the host and session of the
// tab and whether domains check their versions on activation. The workspace answers it; its pages find it as
// their owner and need not know the workspace itself.
namespace kv {

class TDbSession;
class TProgramHost;

class TWorkspaceSite {
public:
    virtual ~TWorkspaceSite() = default;
    // The host of the tab, serving its session.
    virtual TProgramHost *Host() const = 0;
    virtual TDbSession *Session() const = 0;
    // The program option that starts version checks of domains on their activation.
    virtual bool ChecksVersionOnActivation() const = 0;
};

} // namespace kv
