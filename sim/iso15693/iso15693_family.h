// The reader's ISO15693 mode: inventory, the addressed tag commands (turned into ISO15693 air
// requests by State, see sim/README.md) and the transparent channel, over the tags in the field.
#pragma once

#include <vector>

#include "core/family.h"
#include "iso15693/vicinity_tag.h"

namespace vorlex::sim {

class Iso15693Family : public Family {
 public:
  Mode mode() const override { return Mode::Iso15693; }
  std::vector<Answer> Handle(const Request& req, ReaderState& reader) override;
  void FieldReset() override;

  // The tags in the field, in the order they answer. Guarded by Reader::mutex().
  std::vector<Iso15693Tag>& tags() { return tags_; }

 private:
  Answer Inventory(const Request& req);
  Answer Addressed(const Request& req);
  Answer Transparent(const Request& req);

  std::vector<Iso15693Tag> tags_;
};

}  // namespace vorlex::sim
