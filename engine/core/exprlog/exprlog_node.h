// ExprlogNode: one timed expression, a link of a singly linked chain. An
// entry owns the entries after it; destroying it destroys the rest of the
// chain (without recursion, so long chains cannot exhaust the stack).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/text/gstr.h"

struct ExprlogNode {
  ExprlogNode() = default;
  ExprlogNode(int32_t request, bool with_source, GStr source, int32_t line, GStr expression, double duration)
      : request(request), has_source(with_source), source(std::move(source)), line(line),
        expression(std::move(expression)), duration(duration) {}
  ~ExprlogNode() {
    std::unique_ptr<ExprlogNode> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
  }
  ExprlogNode(const ExprlogNode&) = delete;
  ExprlogNode& operator=(const ExprlogNode&) = delete;

  int32_t request = 0;
  bool has_source = false;  // false: written as NULL
  GStr source;              // the file of the page part's model
  int32_t line = 0;
  GStr expression;
  double duration = 0;  // milliseconds
  std::unique_ptr<ExprlogNode> next;
};
