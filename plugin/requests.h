// Static prompt records for _ReqData. Each record, its prompt array and its answer buffer live
// as long as the library, so a buffer still holds the previous answer at the next run.
#pragma once

#include "plugin/barrier.h"
#include "plugin/host_api.h"

namespace xp {

// The bytes of a prompt record. Only Request hands one to the host, with a callback the barrier
// made; the stand-in's tests build records of their own with it.
inline host::RequestRecord MakeRequest(std::uint32_t type, std::uint32_t flags, void* data,
                                       const char* const* prompts, host::RequestCallback callback) {
  host::RequestRecord r{};
  r.size.set(sizeof(host::RequestRecord));
  r.type.set(type);
  r.flags.set(flags);
  r.byte12.set(host::kRequestByte12);
  r.data.set(data);
  r.prompts.set(prompts);
  r.word21.set(host::RequestWord21(type));
  r.callback.set(callback);
  return r;
}

// One of the library's prompts, whose callback is a RequestDone of its command.
class Request {
 public:
  Request(std::uint32_t type, std::uint32_t flags, void* data, const char* const* prompts, const RequestFn& callback)
      : record_(MakeRequest(type, flags, data, prompts, callback.get())) {}
  // Issues the prompt. The step that asks does nothing after it (the host may call the callback
  // from within _ReqData), and its command waits for the callback.
  Step Ask() {
    ::_ReqData(&record_);
    return Step::Waiting;
  }
  const host::RequestRecord& record() const { return record_; }

 private:
  host::RequestRecord record_;
};

}  // namespace xp
