// Static prompt records for _ReqData. Each record, its prompt array and its answer buffer live
// as long as the library, so a buffer still holds the previous answer at the next run.
#pragma once

#include "plugin/host_api.h"

namespace xp {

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

}  // namespace xp
