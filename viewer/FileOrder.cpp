/*
 * Orders file names by walking both decoded names in step, comparing digit runs as numbers and
 * falling back on the raw bytes for ties.
 */
#include "FileOrder.h"

#include <QFile>
#include <QString>

namespace {

// Compares the digit runs starting at I and J, moving both past them: by
// value, leading zeros aside, whatever their length.
int CompareNumbers(const QString& A, qsizetype& I, const QString& B, qsizetype& J) {
  // A zero is skipped only while another digit follows, so "000" leaves "0", not an empty run.
  auto Run = [](const QString& S, qsizetype& K) {
    while (K < S.size() && S[K] == u'0' && K + 1 < S.size() && S[K + 1].isDigit()) ++K;
    const qsizetype Start = K;
    while (K < S.size() && S[K].isDigit()) ++K;
    return QStringView(S).mid(Start, K - Start);
  };
  const QStringView X = Run(A, I), Y = Run(B, J);
  // Without leading zeros the longer run is the larger number: "10" beats "9" with no conversion
  // that could overflow.
  if (X.size() != Y.size()) return X.size() < Y.size() ? -1 : 1;
  return X.compare(Y);
}

int CompareNames(const QString& A, const QString& B) {
  qsizetype I = 0, J = 0;
  while (I < A.size() && J < B.size()) {
    if (A[I].isDigit() && B[J].isDigit()) {
      if (int C = CompareNumbers(A, I, B, J)) return C;
      continue;
    }
    const char32_t X = A[I].toCaseFolded().unicode(), Y = B[J].toCaseFolded().unicode();
    if (X != Y) return X < Y ? -1 : 1;
    ++I, ++J;
  }
  return (I < A.size()) - (J < B.size());
}

}  // namespace

bool NameLess(const std::string& A, const std::string& B) {
  if (int C = CompareNames(QFile::decodeName(A.c_str()), QFile::decodeName(B.c_str()))) return C < 0;
  return A < B;
}
