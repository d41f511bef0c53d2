// Store notifications handed over to the editor's thread through one atomic word per listener.
#include "gui/listener_relay.h"

namespace korvel::gui {

namespace {
// Marks a notification as pending even when its code is 0.
constexpr int NOTIFIED = 1 << 30;
}  // namespace

// Registered with the store in place of a view: records, never calls.
class ListenerRelay::StandIn final : public vimble::ISynthParamListener {
 public:
  explicit StandIn(int id) : id_(id) {}
  int param_id() const override { return id_; }
  // Any thread; no allocation, no lock.
  void synthParamsUpdated(int code) override {
    codes_.fetch_or(code | NOTIFIED, std::memory_order_acq_rel);
  }
  int take() noexcept { return codes_.exchange(0, std::memory_order_acq_rel); }
  bool waiting() const noexcept { return codes_.load(std::memory_order_acquire) != 0; }

  vimble::ISynthParamListener* view = nullptr;  // editor thread only

 private:
  const int id_;
  std::atomic<int> codes_{0};
};

ListenerRelay::ListenerRelay(vimble::SynthParams& params) : params_(params) {}

ListenerRelay::~ListenerRelay() {
  // The store must not call stand-ins that are gone.
  for (const auto& [id, stand_in] : stand_ins_)
    if (auto it = params_.listeners().find(id); it != params_.listeners().end() && it->second == stand_in.get())
      params_.removeListener(id);
}

void ListenerRelay::add(vimble::ISynthParamListener* view) {
  if (!view) return;
  const int id = view->param_id();
  auto& stand_in = stand_ins_[id];
  if (!stand_in) {
    stand_in = std::make_unique<StandIn>(id);
    // The store's broadcasts filter by the listener's groups: the stand-in answers for its
    // view. Set once, before the store sees it; the view of an id is the same kind each open.
    stand_in->listen_groups = view->listen_groups;
  }
  stand_in->view = view;
  auto it = params_.listeners().find(id);
  if (it == params_.listeners().end() || it->second != stand_in.get()) params_.addListener(stand_in.get());
}

void ListenerRelay::deliver() {
  for (const auto& [id, stand_in] : stand_ins_) {
    if (!stand_in->waiting()) continue;
    const int codes = stand_in->take() & ~NOTIFIED;
    if (stand_in->view) stand_in->view->synthParamsUpdated(codes);
  }
}

void ListenerRelay::detach() {
  for (const auto& [id, stand_in] : stand_ins_) {
    stand_in->view = nullptr;
    stand_in->take();
  }
}

bool ListenerRelay::pending() const noexcept {
  for (const auto& [id, stand_in] : stand_ins_)
    if (stand_in->waiting()) return true;
  return false;
}

}  // namespace korvel::gui
