#pragma once
// `ctflash-cli write --port any IMAGE`: for someone who does not know which port the
// receiver is on. Opens every candidate that opens (a busy one is skipped, and said so),
// waits on all of them at once for the receiver's "C" and gives back the first port it came
// on; the others are closed at once (each as soon as its poll under way has ended, within
// half a second). Opening a port raises DTR and RTS, which can disturb another device on it:
// this runs only when asked for.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "run/AbortForwarder.h"
#include "comm/Port.h"
#include "text/Catalogue.h"

namespace ctflash {

class AnyPortSearch {
public:
    // What it says on stderr is in the language of `texts`.
    AnyPortSearch(std::vector<std::string> candidates, AbortForwarder& forwarder,
                  const Catalogue& texts);
    // Waits for the threads of the ports not chosen, which close their ports.
    ~AnyPortSearch();
    AnyPortSearch(const AnyPortSearch&) = delete;
    AnyPortSearch& operator=(const AnyPortSearch&) = delete;

    // The open port the receiver asked on, with its name in `found`; null when no candidate
    // opened or Ctrl-C came first (said on stderr).
    std::unique_ptr<Port> Find(std::string& found);

private:
    void Watch(std::size_t index);
    void Say(const Message& message) const;

    const std::vector<std::string> candidates_;
    AbortForwarder& forwarder_;
    const Catalogue& texts_;
    std::vector<std::unique_ptr<Port>> ports_;
    std::vector<std::thread> watchers_;
    std::atomic<bool> stop_{false};  // Ctrl-C
    std::atomic<bool> done_{false};  // a receiver asked
    std::mutex mutex_;
    std::condition_variable changed_;  // a watcher claimed its port or ended
    std::size_t watching_ = 0;
    std::size_t winner_ = 0;
    bool won_ = false;
};

}  // namespace ctflash
