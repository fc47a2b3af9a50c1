#pragma once
// The generations running now, by the id their page gave them, so that a page can stop one.
#include <memory>
#include <string>

#include "openai/cancellation.h"

namespace nw::openai {

// Holds a generation's id for as long as it lives; stop_generation(id) cancels it meanwhile.
class GenerationTicket {
 public:
  explicit GenerationTicket(std::string id);
  ~GenerationTicket();
  GenerationTicket(const GenerationTicket&) = delete;
  GenerationTicket& operator=(const GenerationTicket&) = delete;

  Cancellation& cancellation() { return *cancellation_; }

 private:
  std::string id_;
  std::shared_ptr<Cancellation> cancellation_;
};

// Cancels the generation with this id; unknown ids are ignored. Any thread.
void stop_generation(const std::string& id);

}  // namespace nw::openai
