// The inclusion and page tags: zinclude and zpage. Neither has a body.
//
//   <zinclude file="/_inc/header.zml?title=Products">  runs another resource
//       of the application in place of the tag; the text after the first '?'
//       is its query. A relative path is taken from the directory of the
//       page the tag is written in (not of the page running it).
//   <zpage deps="product, category" cacheable="manual" compression="false"
//       etags="true" logtag="index" expires="..." etag_timeout="500"
//       strict="true" strict_input="false" async_postdata="true">
//       strict, strict_input, async_postdata and etag(s) set options of the
//       page tree when the page is parsed; the others apply to the running
//       request and to the object being generated each time the tag runs.
#pragma once

#include <span>

#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"

class ZInclude : public TagClass<ZInclude, ZTag> {
 public:
  enum : size_t { kFile = kBaseFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"file", kExpanded,
       "The page or file to run (also written `src`), relative to the page the tag is written in; the text after "
       "the first `?` is its query."}};
  static constexpr TagSchema kSchema{"ZInclude", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  // "file" or "src"; others to ZTag.
  void SetAttribute(const GStr& name, const GStr& value) override;
  // "required attribute 'file' missing".
  void Check() override;
  void Parse(PartParser&) override {}
  // Nothing once the request is no longer active. Otherwise the expanded
  // file, made absolute against the tag's own page, runs included with its
  // query, under a location frame "from zinclude call at ". A file that
  // nothing serves is this tag's error (H008, its page and line); other
  // errors pass.
  void GenerateOutput(GHttpRequest& request) override;
};

class ZPage : public TagClass<ZPage, ZTag> {
 public:
  enum : size_t {
    kExpires = kBaseFieldCount, kDeps, kCacheable, kCompression, kStrict, kStrictInput, kLogTag, kAsyncPostData,
    kETag, kETagTimeout, kFieldCount
  };
  static constexpr TagField kOwnFields[] = {
      {"expires", kExpression, "A datetime: when the page's output kept in the cache expires."},
      {"deps", kExpanded,
       "Names of cached objects (tables, files), separated by commas or blanks, whose change expires the page's "
       "kept output."},
      {"cacheable", kSwitch,
       "Whether the page's output may be kept: `true`, `false` (also no entity tags), `manual`, or an "
       "expression."},
      {"compression", kSwitch, "Whether the response is sent compressed to clients that accept gzip.", 23},
      {"strict", kWritten,
       "`true` or `false`: whether the page's scopes are strict (a missing variable is an error); default the "
       "application parameter `strict_varscopes`.", 26},
      {"strict_input", kWritten,
       "`true` or `false`: whether reading a missing `input::` variable is an error; default the application "
       "parameter `strict_inputscope`, else as strict.", 33},
      {"logtag", kExpanded, "A tag written with the request to the request log.", 30},
      {"async_postdata", kWritten,
       "`true`: a POST body is not read into `input::` before the page runs; the page reads it itself as it "
       "arrives.", 31},
      {"etag", kWritten,
       "`true`: the response carries an entity tag, and a client that sends it back gets 304 Not Modified (also "
       "written `etags`).", 32},
      {"etag_timeout", kExpression,
       "The milliseconds the response may be held back for its entity tag; after them it is sent without one.",
       32}};
  static constexpr TagSchema kSchema{"ZPage", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  // The ten names and "etags" (the etag field). strict, strict_input,
  // async_postdata and etag(s) take "true", "false" (exact case) or empty,
  // and set the tree's option; anything else is a tag error.
  void SetAttribute(const GStr& name, const GStr& value) override;
  void Parse(PartParser&) override {}
  // The fields the data file's version has; those read set the tree's
  // options as the attributes would ("true" only, for async_postdata and
  // etag).
  void Read(PartReader& in) override;
  // deps expanded first; then expires, deps, cacheable, compression,
  // logtag and etag_timeout, each when given.
  void GenerateOutput(GHttpRequest& request) override;

 private:
  void ApplyCacheable(GHttpRequest& request);
};

// The family's factory table.
std::span<const TagEntry> PageTags();
