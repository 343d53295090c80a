// GTraceModule: one trace scope, made at a method's entry with the method's
// name ("Class::Method") and an optional printf-style argument text, and
// destroyed at its exit. Lives on the stack of the thread that owns the
// tracer, and never moves (the tracer links the open scopes).
//
// With a null tracer (tracing off for the thread) it does nothing but its
// self-check. A scope whose entry raises W013 (the depth limit) is closed
// again before the error leaves the constructor, so its exit line says what
// was thrown. The destructor never throws: a failed self-check is reported
// (W012) and the scope is closed with the fields from its backup.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <type_traits>

class GTracer;

class GTraceModule {
 public:
  GTraceModule(GTracer* tracer, const char* name);
  GTraceModule(GTracer* tracer, const char* name, const char* format, ...) __attribute__((format(printf, 4, 5)));
  ~GTraceModule();
  GTraceModule(const GTraceModule&) = delete;
  GTraceModule& operator=(const GTraceModule&) = delete;

  // A free line (option 0x0004).
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Raises W012 when the fields or the name were overwritten.
  void CheckSanity();

  const char* GetName() const { return fields_.name; }

 private:
  friend class GTracer;
  friend class GTracerTestAccess;

  // The plain fields, checksummed and backed up as raw bytes: no padding.
  struct Fields {
    GTracer* tracer;
    GTraceModule* previous;  // the scope this one is nested in
    const char* name;        // static text
    int64_t start;           // counter (ns) at entry; 0 without durations
    int64_t arg_position;    // where "(arguments)" lies in the trace file
    int32_t arg_length;      // 0: none written
    int16_t level;
    uint8_t written;         // the entry line was written
    uint8_t unused;
  };
  static_assert(std::has_unique_object_representations_v<Fields>, "fields are checksummed as bytes");

  void Open(const char* format, va_list args);
  uint16_t NameChecksum() const;
  void Seal();

  Fields fields_;
  uint16_t name_checksum_ = 0;
  // The fields as sealed. Fields equal to it pass; only fields that differ
  // are hashed (against the backup's hash) to tell a damaged object from
  // damaged members, so a seal on every entry costs a copy, not a hash.
  Fields backup_;
};
