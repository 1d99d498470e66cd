/*
 * Picks one constant from engine_texts.h for each report or question and, where the sentence is
 * about a particular file, joins that file's name into it. ReporterFor passes the result on to a
 * Prompter unchanged, so what comes out here has to be a complete sentence already. No state is
 * kept between calls.
 */
#include "wording.h"

#include "engine_texts.h"

namespace fendrill {

namespace {

// The name goes in exactly as given, so spacing and punctuation around it must be part of the
// constants. An empty prefix, as NotRegular has, lets the name start the sentence.
std::string Between(std::string_view prefix, const std::string& name, std::string_view suffix) {
  return Text(prefix) + name + Text(suffix);
}

}  // namespace

std::string Words(const Report& r) {
  switch (r.what) {
    case Said::SizeZero: return Text(texts::kSplitSizeZero);
    case Said::PieceLarger: return Text(texts::kSplitPieceLarger);
    case Said::TooManyPieces: return Text(texts::kSplitTooManyPieces);
    case Said::EmptyName: return Text(texts::kMergeEmptyName);
    case Said::NotHeld: return Text(texts::kMergeOpenAgain);
    case Said::BeingWritten: return Text(texts::kSetBeingWritten);
    case Said::BeingRead: return Text(texts::kSetBeingRead);
    case Said::Interrupted: return Text(texts::kSetInterrupted);
    case Said::PieceMissing: return Between(texts::kSetMissingPrefix, r.name, texts::kSetMissingSuffix);
    case Said::NotRegular: return Between(texts::kSetNotRegularPrefix, r.name, texts::kSetNotRegularSuffix);
    case Said::LengthMismatch: return Between(texts::kMergeMismatchPrefix, r.name, texts::kMergeMismatchSuffix);
    case Said::OutputInSet: return Text(texts::kMergeOutputInSet);
    case Said::OutputReserved: return Text(texts::kMergeOutputReserved);
    case Said::ManifestUnreadable: return Text(texts::kManifestUnreadable);
    case Said::NoManifest: return Text(texts::kVerifyNoManifest);
    case Said::CannotOpen: return Text(texts::kCannotOpenFile) + r.name;
    // With toStream set, a second sentence follows, because the bad bytes have already gone to
    // standard output and cannot be taken back.
    case Said::DigestMismatch:
      return Between(texts::kHashMismatchPrefix, r.name, texts::kHashMismatchSuffix) +
             (r.toStream ? Text(texts::kMergeStreamNotOriginal) : std::string());
    case Said::ChangedDuring: return Text(r.toStream ? texts::kMergeChangedDuringStream : texts::kMergeChangedDuring);
    case Said::SelfMergeUnsafeName: return Text(texts::kSelfMergeUnsafeName);
    case Said::SelfMergeTooLong: return Text(texts::kSelfMergeTooLong);
    case Said::SplitSucceeded: return Text(texts::kSplitSucceeded);
    case Said::SplitFailed: return Text(texts::kSplitFailed);
    case Said::MergeSucceeded: return Text(texts::kMergeSucceeded);
    case Said::MergeFailed: return Text(texts::kMergeFailed);
    case Said::VerifySucceeded: return Text(texts::kVerifySucceeded);
  }
  // Reached only by a value without a case above; leaving out a default lets the compiler warn
  // when an enumerator is added but not worded.
  return {};
}

std::string Words(const Question& q) {
  switch (q.kind) {
    case Question::ReplaceOutput: return Between(texts::kMergeReplacePrefix, q.name, texts::kMergeReplaceSuffix);
  }
  return {};
}

std::string Caption() { return Text(texts::kAppCaption); }

}  // namespace fendrill
