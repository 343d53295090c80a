// The engine's exception family. Every engine failure is one of these, with
// a coded error (GErrMsg). They are made with new and thrown as pointers; the
// handler that catches one owns it and deletes it (adopt it into a
// std::unique_ptr<GFatalExc> at once). Clone() and Rethrow() keep the class.
//
// Reporting: the constructor of a reported exception writes its report
// (thread id, text, the tracer's stack, debug text) to the error log, unless
// another exception is already in flight on the thread: only the first is
// reported. An error of level 4 (Fatal) also goes to the application's
// unrecoverable-error hook. A GHttpExc is never reported.
//
// The per-thread count of exceptions in flight (ThreadErrorState) is raised by the report
// of the first exception, by a clone and by Count(), and lowered by the
// exception that raised it, on Uncount() or deletion.
#pragma once

#include <typeinfo>

#include "common/refptr.h"
#include "engine/foundation/errors/db_error_record.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/hooks/response_writer.h"
#include "engine/foundation/text/gstr.h"

class GFatalExc {
 public:
  // Takes a reference to `error`; with `report`, reports at once (logged).
  explicit GFatalExc(GErrMsg* error, bool report = true);
  GFatalExc(const GFatalExc& other);
  GFatalExc& operator=(const GFatalExc&) = delete;
  virtual ~GFatalExc();

  // A new heap copy of the same class.
  virtual GFatalExc* Clone() const;
  // Throws Clone() as a pointer of the object's own class.
  [[noreturn]] virtual void Rethrow() const;

  // The error's one-line-and-details form, then "\n" and the extra text.
  GStr GetText() const;
  const GStr& GetStackText() const { return stack_; }
  const refptr<GErrMsg>& GetError() const { return error_; }
  // Notes on nested failures, appended to the text.
  const GStr& GetExtraText() const { return text_; }
  void AppendText(const GStr& text) { text_ += text; }

  // True for the first handler that claims the exception, false after.
  bool MarkHandled();
  // A handler that has dealt with the exception and goes on working drops it
  // from the thread's count; one that passes an uncounted exception on adds it.
  void Uncount();
  void Count();
  bool IsCounted() const { return counted_; }
  bool IsHandled() const { return handled_; }
  bool IsReported() const { return reported_; }

 protected:
  void Report(bool log);

 private:
  bool counted_ = false;
  GStr text_;
  GStr stack_;
  refptr<GErrMsg> error_;
  bool handled_ = false;
  bool reported_ = false;
};

// An error answered with its own HTTP status line and page.
class GHttpExc : public GFatalExc {
 public:
  explicit GHttpExc(GErrMsg* error);
  // Answered with `status` ("400 Bad Request") instead of the error's
  // message: an error of another class that the client caused.
  GHttpExc(GErrMsg* error, const GStr& status);
  GHttpExc(const GHttpExc& other) = default;
  GFatalExc* Clone() const override;
  [[noreturn]] void Rethrow() const override;

  // The error's message when it begins with a status number, else
  // "500 Server Error: " and the message.
  const GStr& GetStatus() const { return status_; }
  // The HTML error page.
  const GStr& GetPage() const { return page_; }

  // Answers the request with this error: the pending headers dropped, the
  // status set with the default headers and the page as the body.
  void SendResponse(ResponseWriter& request) const;

 private:
  GStr status_;
  GStr page_;
};

// An error of the database layer.
class GTransExc : public GFatalExc {
 public:
  explicit GTransExc(GErrMsg* error);
  GTransExc(const GTransExc& other) = default;
  GFatalExc* Clone() const override;
  [[noreturn]] void Rethrow() const override;

 protected:
  struct Unreported {};
  GTransExc(GErrMsg* error, Unreported) : GFatalExc(error, false) {}
};

// A failed database operation, with the database layer's error record.
class GSQLExc : public GTransExc {
 public:
  // Uses `error`, or the record's own coded error when null.
  GSQLExc(DBErrorRecord* record, GErrMsg* error = nullptr);
  GSQLExc(const GSQLExc& other) = default;
  GFatalExc* Clone() const override;
  [[noreturn]] void Rethrow() const override;

  const refptr<DBErrorRecord>& GetRecord() const { return record_; }

 private:
  refptr<DBErrorRecord> record_;
};

// An error raised by a script function or a conversion.
class GFuncExc : public GFatalExc {
 public:
  explicit GFuncExc(GErrMsg* error);
  GFuncExc(const GFuncExc& other) = default;
  GFatalExc* Clone() const override;
  [[noreturn]] void Rethrow() const override;
};

// The request log's exception.
class GExc : public GFatalExc {
 public:
  explicit GExc(GErrMsg* error);
  GExc(const GExc& other) = default;
  GFatalExc* Clone() const override;
  [[noreturn]] void Rethrow() const override;
};

// The run-time class name of an exception ("GHttpExc").
GStr ExceptionClassName(const GFatalExc& exception);
// A type's name as written in C++ ("std::bad_alloc").
GStr DemangledTypeName(const std::type_info& type);
