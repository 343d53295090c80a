// XMLUserModel: the view of an XML model for one identity and one language,
// cached under the per-user name MakeIdentityKey builds ("B.de@/menu.xml"):
// a copy of the plain model's tree, translated for the language and with
// its instances expanded and access letters set for the identity.
//
// The plain model's tree never changes: every flush takes a fresh copy. A
// change of the plain model rebuilds the view (it is the model's user); a
// change of the tables it was built from ("rights", "group_members",
// "translation" when the file has translatable elements) expires it. A
// stored load failure of the plain model is copied, and the view then has
// no tree. Expansion errors (H010 to H014, H026) pass out of Flush and the
// view stays dirty, so the next use tries again.
//
// Where a name has no "@" (the application has neither identities nor
// translations) the view is the file itself, expanded without identity.
#pragma once

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/objects/xmlmodels/xml_model.h"

class XMLUserModel final : public XMLModel {
 public:
  // The identity and the language come back out of the per-user `name`.
  XMLUserModel(const char* name, const char* file);
  ~XMLUserModel() override;

  // The view of the plain model `name` for `identity` and `language` (either
  // may be null) from the application's object cache. Z004 ("file" the
  // plain name) when the cache holds another kind of object under the
  // per-user name.
  static refptr<XMLModel> Find(const char* name, IdentityNode* identity, const char* language);
  // The cache's factory.
  static GCacheObj* Create(const char* name, const char* file);

  // Rebuilds the view (see above).
  void Flush() override;
  // Rebuilds only the modules built from this view; other users expire.
  void SetDirty(bool propagate, bool touch_shared) override;
  bool BuiltFromRights() const override { return true; }

  // The plain model; null before the first flush.
  refptr<XMLModel> GetBase();
  IdentityNode* GetIdentity() const { return identity_.get(); }
  const GStr& GetLanguage() const { return language_; }

 private:
  // The first flush: the plain model, and the tables the view depends on.
  void FindBase(const char* plain_name);

  refptr<XMLModel> base_;
  refptr<IdentityNode> identity_;
  GStr language_;
};
