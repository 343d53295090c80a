// zsql's check, the one part of the tag built so far: without its own
// attributes every zsql is refused when its page is parsed.
#include "engine/pages/tags/scope/scope_tags.h"

void ZSql::Check() {
  if (Field(kQuery).IsEmpty()) ThrowTagError("required attribute 'query' missing");
}
