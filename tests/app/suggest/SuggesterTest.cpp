#include "app/suggest/LandmarkSuggester.h"
#include "measure/Tps.h"
#include "picture/PictureLoader.h"
#include "tools/Placement.h"
#include "tools/SyntheticLeaf.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>

namespace kestra {
namespace {

const std::string Leaves = KESTRA_LEAVES;

PixelRows RowsOf(const QImage& picture)
{
    return {picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine()};
}

QImage RealLeaf(const std::string& name)
{
    return LoadPicture(QString::fromStdString(Leaves + "/" + name + ".jpg"), 24)
        .image.convertToFormat(QImage::Format_RGB32);
}

// The hand-traced landmarks in picture pixels (y down), missing as (0, 0).
Landmarks TracedLandmarks(const std::string& name, int pictureHeight)
{
    const std::string path = Leaves + "/" + name + ".tps";
    const TpsSpecimen specimen = ReadTpsSpecimens(ReadTpsFile(path), path).at(0);
    Landmarks traced;
    for (int n = 1; n <= LandmarkCount; ++n) {
        const auto& point = specimen.landmarks[static_cast<std::size_t>(n - 1)];
        if (point.x >= 0) {
            traced.PointX[n] = point.x;
            traced.PointY[n] = pictureHeight - point.y;
        }
    }
    return traced;
}

// The landmarks that every suggestion on this leaf must place: those of its
// outline, the petiole point and where N3 branches into N4.
constexpr int Expected[] = {1, 2, 6, 11, 13, 14, 17, 19, 20, 21, 23, 26, 27};
constexpr double MillimetresPerPixel = 0.172862;

double PixelsOff(const Landmarks& suggested, const Landmarks& truth, int n)
{
    return std::hypot(suggested.PointX[n] - truth.PointX[n], suggested.PointY[n] - truth.PointY[n]);
}

void ExpectNearTruth(const Landmarks& suggested, const Landmarks& truth, const char* how)
{
    for (const int n : Expected)
        EXPECT_FALSE(suggested.IsPointMissing(n)) << how << ": P(" << n << ") not suggested";
    for (int n = 1; n <= LandmarkCount; ++n) {
        if (suggested.IsPointMissing(n) || truth.IsPointMissing(n))
            continue;
        EXPECT_LE(PixelsOff(suggested, truth, n) * MillimetresPerPixel, 2.0)
            << how << ": P(" << n << ")";
        EXPECT_EQ(suggested.PointX[n], std::round(suggested.PointX[n])) << "whole pixels";
    }
}

// Expects each of the landmarks suggested on a real leaf within 2 mm of where
// it was traced.
void ExpectRealLeafNearTruth(const std::string& name, double millimetresPerPixel,
                             std::initializer_list<int> landmarks)
{
    const QImage picture = RealLeaf(name);
    const Landmarks truth = TracedLandmarks(name, picture.height());
    const Landmarks suggested = SuggestLandmarks(RowsOf(picture));
    for (const int n : landmarks) {
        if (suggested.IsPointMissing(n))
            ADD_FAILURE() << name << ": P(" << n << ") not suggested";
        else
            EXPECT_LE(PixelsOff(suggested, truth, n) * millimetresPerPixel, 2.0)
                << name << ": P(" << n << ")";
    }
}

// The numbering follows the screen: turning the picture keeps every label
// (clockwise stays clockwise), mirroring it swaps the halves.
TEST(SuggestLandmarks, FindsARealLeafTurnedOrMirroredAndNumbersItClockwiseOnScreen)
{
    const QImage picture = RealLeaf("Semillon_L0971A");
    const Landmarks truth = TracedLandmarks("Semillon_L0971A", picture.height());
    ExpectNearTruth(SuggestLandmarks(RowsOf(picture)), truth, "as photographed");

    const QTransform quarterTurn = QTransform().rotate(90);
    const QImage turned = picture.transformed(quarterTurn);
    ExpectNearTruth(SuggestLandmarks(RowsOf(turned)),
                    PlacedLandmarks(truth, quarterTurn, picture.size()), "turned a quarter");

    const QTransform mirror = QTransform::fromScale(-1, 1);
    const QImage mirrored = picture.transformed(mirror);
    ExpectNearTruth(SuggestLandmarks(RowsOf(mirrored)),
                    MirroredHalves(PlacedLandmarks(truth, mirror, picture.size())), "mirrored");
}

// This leaf's petiole sinus is closed into a hole whose head lies off the
// line the outline mirrors best about. Turned a quarter, the head was taken
// where the hole leaves the band round that line, and the petiole point lay
// 3.4 mm off.
TEST(SuggestLandmarks, TakesTheHeadOfAClosedPetioleSinusOffTheMirrorLineWhereverTheLeafLies)
{
    const QImage picture = RealLeaf("Muscat_hamburg_K0911B3_half");
    const Landmarks truth = TracedLandmarks("Muscat_hamburg_K0911B3_half", picture.height());
    for (const QTransform& placement : {QTransform(), QTransform().rotate(90)}) {
        const Landmarks suggested = SuggestLandmarks(RowsOf(picture.transformed(placement)));
        const Landmarks placed = PlacedLandmarks(truth, placement, picture.size());
        ASSERT_FALSE(suggested.IsPointMissing(1));
        EXPECT_LE(PixelsOff(suggested, placed, 1) * 0.175364, 2.0)
            << (placement.isIdentity() ? "as it came" : "turned a quarter");
    }
}

// Of the teeth whose veins run about as strongly towards the base of N3, the
// N4 tip is the farthest round: on this leaf, a tooth beside it, on the flank
// of the N3 lobe, runs a little more strongly.
TEST(SuggestLandmarks, TakesTheFarthestRoundOfTheStronglyVeinedTeethForTheN4Tip)
{
    ExpectRealLeafNearTruth("Italia_K1166A2_half", 0.173895, {29});
}

// This leaf's midrib runs to an apex 18 degrees off the line its outline
// mirrors best about; measured from that line, its halves disagree.
TEST(SuggestLandmarks, MeasuresTheHalvesFromTheMidribWhereTheApexLiesOffTheMirrorLine)
{
    ExpectRealLeafNearTruth("Sauvignon_vert_L0961A1_half", 0.171384, {20, 21, 23, 27, 29});
}

// On this leaf the path from the N3 tip leaves N3 for a vein beside it and
// meets the N4 tip's only at the petiole point; the N4 tip's turns at the
// branch point.
TEST(SuggestLandmarks, FindsWhereN3BranchesIntoN4WhereThePathsMeetOnlyAtThePetiolePoint)
{
    ExpectRealLeafNearTruth("Sauvignon_vert_L0961A1_half", 0.171384, {6});
    // This leaf's N4 tips fail the mirror check and are left out, but the
    // one traced still leads to where N3 branches into N4.
    ExpectRealLeafNearTruth("Burger_L0417A2_half", 0.173338, {2});
}

// On this leaf N4 runs along the petiole sinus's edge down to N3 near the
// petiole point. The path from the N4 tip crosses the blade to N3 instead,
// coming back to it at more than a right angle, 7.8 mm from the branch point.
TEST(SuggestLandmarks, TakesNoBranchPointWhereThePathFromTheN4TipComesBackToN3)
{
    const QImage picture = RealLeaf("Chardonnay_L0902A4_half");
    const Landmarks truth = TracedLandmarks("Chardonnay_L0902A4_half", picture.height());
    const Landmarks suggested = SuggestLandmarks(RowsOf(picture));
    EXPECT_TRUE(suggested.IsPointMissing(2) || PixelsOff(suggested, truth, 2) * 0.173872 <= 2.0);
    ExpectRealLeafNearTruth("Chardonnay_L0902A4_half", 0.173872, {1, 11, 13, 17, 19, 20});
}

// Where the picture's edge cuts this leaf's apex off, the cut is no apex; the
// rest is found as on the whole picture. Its N4 tip touches the picture's
// top edge, and was traced there: it stays.
TEST(SuggestLandmarks, LeavesOutATipWhereThePicturesEdgeCutsTheLeafOff)
{
    const QImage whole = RealLeaf("Semillon_L0971A");
    const QImage cut = whole.copy(0, 0, whole.width(), 690);
    const Landmarks onWhole = SuggestLandmarks(RowsOf(whole));
    const Landmarks onCut = SuggestLandmarks(RowsOf(cut));
    EXPECT_FALSE(onWhole.IsPointMissing(20));
    EXPECT_TRUE(onCut.IsPointMissing(20));
    for (const int n : {1, 11, 13, 14, 17, 19, 21, 23, 26, 27, 29}) {
        ASSERT_FALSE(onCut.IsPointMissing(n)) << "P(" << n << ")";
        EXPECT_LE(PixelsOff(onCut, onWhole, n) * MillimetresPerPixel, 1.0) << "P(" << n << ")";
    }
}

// A drawn leaf sheared sideways about the picture's middle, out of mirror
// symmetry, and its truth (picture pixels, y down) moved with it.
std::pair<QImage, Landmarks> ShearedLeaf(const SyntheticLeaf& leaf, double shear)
{
    const QImage& picture = leaf.picture;
    const QTransform transform = QTransform()
                                     .translate(picture.width() / 2.0, picture.height() / 2.0)
                                     .shear(shear, 0)
                                     .translate(-picture.width() / 2.0, -picture.height() / 2.0);
    QImage sheared(picture.size(), QImage::Format_RGB32);
    sheared.fill(picture.pixel(0, 0));
    {
        QPainter painter(&sheared);
        painter.setTransform(transform);
        painter.drawImage(0, 0, picture);
    }
    Landmarks truth;
    for (int n = 1; n <= LandmarkCount; ++n) {
        const QPointF point = leaf.landmarks[static_cast<std::size_t>(n - 1)];
        if (point.x() < 0)
            continue;
        const QPointF at = transform.map(QPointF(point.x(), picture.height() - point.y()));
        truth.PointX[n] = at.x();
        truth.PointY[n] = at.y();
    }
    return {sheared, truth};
}

// Sheared, these leaves mirror themselves by less than three quarters about
// every line, and best about a wrong one; their halves agree about the axis.
// The real leaf's halves agree on fewer points, its main lobes among them.
TEST(SuggestLandmarks, TakesTheLineWhoseHalvesAgreeMostWhereTheLeafMirrorsItselfPoorly)
{
    ExpectRealLeafNearTruth("Burger_L0417A2_half", 0.173338, {13, 17, 20});

    const std::pair<std::uint64_t, double> leaves[] = {{5, -0.25}, {5, 0.25}, {38, -0.25}};
    for (const auto& [seed, shear] : leaves) {
        const SyntheticLeaf leaf = DrawSyntheticLeaf(seed, 200);
        const auto [picture, truth] = ShearedLeaf(leaf, shear);
        const Landmarks suggested = SuggestLandmarks(RowsOf(picture));
        int placed = 0;
        for (int n = 1; n <= LandmarkCount; ++n) {
            if (suggested.IsPointMissing(n) || truth.IsPointMissing(n))
                continue;
            ++placed;
            EXPECT_LE(PixelsOff(suggested, truth, n) * 25.4 / leaf.dpi, 2.0)
                << "seed " << seed << " sheared " << shear << ": P(" << n << ")";
        }
        EXPECT_GE(placed, 12) << "seed " << seed << " sheared " << shear;
    }
}

// How far a suggested landmark lies from a drawn leaf's truth, in millimetres.
double MillimetresOff(const Landmarks& suggested, const SyntheticLeaf& leaf, int n)
{
    const QPointF truth = leaf.landmarks[static_cast<std::size_t>(n - 1)];
    return std::hypot(suggested.PointX[n] - truth.x(),
                      suggested.PointY[n] - (leaf.picture.height() - truth.y())) *
           25.4 / leaf.dpi;
}

// Draws a synthetic leaf small (it is the same leaf at any resolution) and
// expects each of the landmarks suggested within 2 mm of its truth.
void ExpectSuggestedNearTruth(std::uint64_t seed, std::initializer_list<int> landmarks)
{
    const SyntheticLeaf leaf = DrawSyntheticLeaf(seed, 200);
    const Landmarks suggested = SuggestLandmarks(RowsOf(leaf.picture));
    for (const int n : landmarks) {
        if (suggested.IsPointMissing(n))
            ADD_FAILURE() << "seed " << seed << ": P(" << n << ") not suggested";
        else
            EXPECT_LE(MillimetresOff(suggested, leaf, n), 2.0)
                << "seed " << seed << ": P(" << n << ")";
    }
}

// Draws a synthetic leaf (dpi 0: at its own resolution) and expects each of
// the landmarks left to the user or suggested within so many millimetres of
// its truth.
void ExpectLeftOutOrWithin(std::uint64_t seed, int dpi, std::initializer_list<int> landmarks,
                           double millimetres)
{
    const SyntheticLeaf leaf = DrawSyntheticLeaf(seed, dpi);
    const Landmarks suggested = SuggestLandmarks(RowsOf(leaf.picture));
    for (const int n : landmarks)
        EXPECT_TRUE(suggested.IsPointMissing(n) ||
                    MillimetresOff(suggested, leaf, n) <= millimetres)
            << "seed " << seed << ": P(" << n << ")";
}

// Some leaves' upper sinus is far shallower than the lower one, and the
// lower one lies in the upper sinus's usual directions: taken for the upper
// sinus, it would move every label of the outline by a lobe.
TEST(SuggestLandmarks, TellsTheLateralSinusesApartWhenTheUpperIsShallow)
{
    for (const std::uint64_t seed : {12U, 68U}) {
        const SyntheticLeaf leaf = DrawSyntheticLeaf(seed);
        const Landmarks suggested = SuggestLandmarks(RowsOf(leaf.picture));
        // The N2 tips to the pixel or so, the sinuses' bases, where their
        // shallow bottoms leave them placed, at least as the right sinuses:
        // the neighbouring one lies centimetres away.
        for (const auto& [n, within] :
             {std::pair{17, 2.0}, {23, 2.0}, {14, 10.0}, {19, 10.0}, {21, 10.0}, {26, 10.0}}) {
            if (within > 2.0 && suggested.IsPointMissing(n))
                continue;
            ASSERT_FALSE(suggested.IsPointMissing(n)) << "seed " << seed << ": P(" << n << ")";
            EXPECT_LE(MillimetresOff(suggested, leaf, n), within)
                << "seed " << seed << ": P(" << n << ")";
        }
    }
}

// A petiole lying in an open petiole sinus can reach out past the apex; the
// apex end is still the one without the deep sinus.
TEST(SuggestLandmarks, TakesTheEndWithoutTheDeepSinusForTheApexWhereThePetioleReachesFarther)
{
    ExpectSuggestedNearTruth(181, {20, 17, 23});
}

// A petiole lying over the blade, across a petiole sinus its lobes have
// closed, hides the sinus's head; the petiole point is where it ends (seeds
// 90 and 145), also where it lies at a slant to the leaf's axis (seeds 409
// and 628: walked straight in along the axis, its band was lost 3.5 and 4 mm
// short of its end), and where it runs only a little way over the blade
// (seeds 31 and 40: taken for no band, the head found lay 4.2 and 2.8 mm
// short of its end). Where the petiole cannot be followed (seed 189), where
// it crosses the blade's edge is no petiole point, and none is suggested.
TEST(SuggestLandmarks, FindsThePetiolePointUnderAPetioleLyingOverTheBlade)
{
    for (const std::uint64_t seed : {90U, 145U, 409U, 628U, 31U, 40U})
        ExpectSuggestedNearTruth(seed, {1});
    const SyntheticLeaf leaf = DrawSyntheticLeaf(189, 200);
    EXPECT_TRUE(SuggestLandmarks(RowsOf(leaf.picture)).IsPointMissing(1));
}

// An oblique lower lobe reaches farthest at a neighbour of its N3 tip; the
// vein shows which tooth the tip is, on a scan (seed 40) and on a light box
// (seed 92). Taking the farthest tooth put these P(13) 10 and 9 mm off.
TEST(SuggestLandmarks, TakesTheToothItsVeinRunsToForTheN3TipOfAnObliqueLobe)
{
    for (const std::uint64_t seed : {40U, 92U})
        ExpectSuggestedNearTruth(seed, {13});
}

// Lobes that touch behind the petiole point close its sinus into a hole, and
// the outline then comes nearest the petiole point at a lateral notch. Split
// there, one half took the other's lower lobe, and its N3 tip was lost or
// put on the other half, 75 to 83 mm off.
TEST(SuggestLandmarks, KeepsEachLobeOnItsHalfWhereThePetioleSinusIsClosed)
{
    for (const std::uint64_t seed : {19U, 160U})
        ExpectSuggestedNearTruth(seed, {13, 27});
}

// Lobes that touch leave of the sinus between them a slit a pixel or two
// wide, which runs on past where the outline closes, sometimes broken into a
// chain of holes (seed 577), or only a short hole where the lobes cross
// (seed 564). The base is the slit's inner end: the slit left out, it was
// put where the outline closes, 9 to 14 mm off, or not at all.
TEST(SuggestLandmarks, FindsTheBaseOfASinusClosedToASlitAtTheSlitsEnd)
{
    for (const std::uint64_t seed : {577U, 564U})
        ExpectSuggestedNearTruth(seed, {14, 26});
}

// A nearly entire leaf's lower sinus can be shallower than the notch beside
// its N4 tooth. Taken for the lower sinus, that notch put P(14) 36 to 58 mm
// off, and the N3 tip with it (seeds 55 and 194), or, where it lies no
// further round than a lower sinus would, the N4 lobe was taken for N3's
// (seeds 155 and 199, and seed 50 at its own resolution, where that lobe
// reaches 0.55 to 0.58 times as far as the N2 tip); left out, they cost a
// click each.
TEST(SuggestLandmarks, TakesNoN4NotchForTheLowerSinusOfANearlyEntireLeaf)
{
    for (const auto& [seed, dpi] :
         {std::pair{55U, 200}, {194U, 200}, {155U, 200}, {199U, 200}, {50U, 0}}) {
        const SyntheticLeaf leaf = DrawSyntheticLeaf(seed, dpi);
        const Landmarks suggested = SuggestLandmarks(RowsOf(leaf.picture));
        for (const int n : {13, 14, 26, 27}) {
            if (!suggested.IsPointMissing(n)) {
                EXPECT_LE(MillimetresOff(suggested, leaf, n), 5.0)
                    << "seed " << seed << ": P(" << n << ")";
            }
        }
    }
}

// On a nearly entire leaf the lower sinus is too shallow to bound the N3
// lobe, and the notch taken for it is an N4 lobe's. N3 still shows as a main
// vein, and the N3 and N4 tips are found from it.
TEST(SuggestLandmarks, FindsTheN3TipByItsVeinWhereNoLowerSinusBoundsItsLobe)
{
    for (const std::uint64_t seed : {55U, 69U, 121U, 175U})
        ExpectSuggestedNearTruth(seed, {13, 27, 11, 29});
}

// Some N4 lobes are short: on these leaves their tips reach 0.59 to just
// under 0.63 times as far as the N3 tip.
TEST(SuggestLandmarks, FindsTheN4TipOfAShortN4Lobe)
{
    for (const std::uint64_t seed : {33U, 84U, 119U, 197U})
        ExpectSuggestedNearTruth(seed, {11, 29});
}

// In a shallow bay, the notch of the tooth beside the bottom can come nearer
// the petiole point than the bottom does: taken for the sinus's base, it lay
// 6 to 7 mm off on these leaves. Such a base is left to the user.
TEST(SuggestLandmarks, TakesNoToothsNotchBesideAShallowBaysBottomForTheSinusBase)
{
    for (const std::uint64_t seed : {111U, 157U, 167U, 172U})
        ExpectLeftOutOrWithin(seed, 200, {14, 19, 21, 26}, 5.0);
}

// On nearly entire leaves the notch found for a lateral sinus can be the N2
// tooth's own base, 17 to 25 mm from the sinus on these leaves; the tooth's
// base stays, the sinus is left to the user.
TEST(SuggestLandmarks, TakesNoN2ToothsBaseForALateralSinus)
{
    for (const std::uint64_t seed : {526U, 580U, 919U, 986U})
        ExpectLeftOutOrWithin(seed, 200, {14, 19, 21, 26}, 5.0);
}

// On these nearly entire leaves an upper sinus is a wide, shallow bay, and
// the notch found on its flank lay 8 to 11 mm from its bottom, with no
// partner on the other half to vouch for it. Such a base is left to the user.
TEST(SuggestLandmarks, LeavesAShallowUpperSinusWithoutAPartnerToTheUser)
{
    for (const std::uint64_t seed : {49U, 106U, 181U})
        ExpectLeftOutOrWithin(seed, 0, {19, 21}, 2.0);
}

// The apex lobes of these leaves reach farthest at a neighbour of their tip:
// an oblique lobe (seed 401), a hair-thin tip too faint to outline (190,
// 862). Each neighbour was taken, 11 to 15 mm off. On two more, a lateral
// lobe was taken, 15 and 79 mm off, 72 to 82 degrees round from an N2 tip
// (427, 962); on another, a tooth whose line crosses the blade beside the
// midrib, 10 mm off (307).
TEST(SuggestLandmarks, LeavesAnApexInDoubtToTheUser)
{
    for (const std::uint64_t seed : {401U, 190U, 862U, 427U, 962U, 307U})
        ExpectLeftOutOrWithin(seed, 0, {20}, 2.0);
}

// On these leaves a tooth that is no N2 tip was taken for one, 11 to 35 mm
// off, with the teeth found from it: the tooth beside a hair-thin tip too
// faint to outline at all (seeds 641 and 963, both halves), a lobe's tooth
// one lobe round (794). Their lines run along no main vein. On two more,
// the tooth beside an N2 tip, 12 and 13 mm off, whose line runs under a fifth
// as strongly as the other N2 tip's (530, 822).
TEST(SuggestLandmarks, LeavesAnN2TipInDoubtToTheUser)
{
    for (const std::uint64_t seed : {641U, 794U, 963U, 530U, 822U})
        ExpectLeftOutOrWithin(seed, 0, {15, 16, 17, 18, 22, 23, 24, 25}, 5.0);
}

// On these leaves a tooth 11 degrees round from an N2 tip was taken for the
// N3 tip, 33 and 38 mm off, with an N4 tooth found from it.
TEST(SuggestLandmarks, LeavesAnN3TipBesideAnN2TipToTheUser)
{
    for (const std::uint64_t seed : {491U, 919U})
        ExpectLeftOutOrWithin(seed, 0, {10, 11, 12, 13, 27, 28, 29, 30}, 5.0);
}

// On these leaves the petiole point found from the outline lay 15 to 21 mm
// towards the petiole from where the main veins part.
TEST(SuggestLandmarks, TakesThePetiolePointWhereTheMainVeinsMeet)
{
    for (const std::uint64_t seed : {266U, 619U, 948U}) {
        const SyntheticLeaf leaf = DrawSyntheticLeaf(seed);
        const Landmarks suggested = SuggestLandmarks(RowsOf(leaf.picture));
        ASSERT_FALSE(suggested.IsPointMissing(1)) << "seed " << seed;
        EXPECT_LE(MillimetresOff(suggested, leaf, 1), 2.0) << "seed " << seed;
    }
}

// This leaf's N2 tooth ends in a hair-thin tip, too faint at the work
// resolution for the threshold: the tooth beside it was taken, 5.9 mm off.
// Drawn at its own resolution, 269 dpi, as the tip thins with it.
TEST(SuggestLandmarks, FollowsAHairThinTipThatFallsUnderTheThreshold)
{
    const SyntheticLeaf leaf = DrawSyntheticLeaf(674);
    const Landmarks suggested = SuggestLandmarks(RowsOf(leaf.picture));
    ASSERT_FALSE(suggested.IsPointMissing(17));
    EXPECT_LE(MillimetresOff(suggested, leaf, 17), 2.0);
}

// Where a long N2 tooth meets its lobe, the outline turns outwards at a
// shoulder before the next tooth's tip; taken for that tip, it put P(15) and
// P(25) about 3 mm off.
TEST(SuggestLandmarks, TakesTheSharpestTurnForTheFirstSecondaryTip)
{
    ExpectSuggestedNearTruth(45, {15, 25});
}

// Hair-thin tips turn by nearly 180 degrees either way as the pixels fall.
// On this leaf enough of them turn the wrong way to flip the sum of the
// outline's turning, which read every tip as a notch and every notch as a tip.
TEST(SuggestLandmarks, TellsTipsFromNotchesOnALeafWithHairThinTips)
{
    ExpectSuggestedNearTruth(82, {15, 25});
}

// The N4 tip is the tooth whose vein runs most strongly to the base of N3.
// A line across the petiole sinus does not count: the sinus's edge shows as
// strongly as a vein, and the N5 tips were taken on this leaf.
TEST(SuggestLandmarks, TakesNoLineAcrossThePetioleSinusForTheN4Vein)
{
    ExpectSuggestedNearTruth(4, {11, 29});
}

// On these leaves N4 bends round the petiole sinus, so no straight line from
// its tip to N3 stays on the blade, and a tooth nearer N3 was taken for the
// tip, 8 to 17 mm off, with the teeth found from it.
TEST(SuggestLandmarks, LeavesTheN4TipToTheUserWhereAFartherReachingToothGoesUnweighed)
{
    for (const std::uint64_t seed : {334U, 471U, 650U})
        ExpectLeftOutOrWithin(seed, 0, {10, 11, 12, 28, 29, 30}, 5.0);
}

// Where N4 leaves N3 at a narrow angle, the half-resolution path from the N4
// tip cut the corner between the veins, and the full-resolution search near
// the junction, starting off the vein, put P(6) 6 mm towards the petiole.
TEST(SuggestLandmarks, FollowsTheVeinsBackWhereTheCoarsePathCutTheCornerToTheBranchPoint)
{
    ExpectSuggestedNearTruth(4, {2, 6});
}

// The veins from the teeth beside the sinuses either side of the N2 lobe
// run down N2 together from where the first of them leaves it; those from
// the teeth beside the upper sinuses on the apex's side, down N1. For N2,
// one of its sinuses may have a base in doubt, left to the user (seeds 2
// and 20).
TEST(SuggestLandmarks, FindsWhereN1AndN2FirstRamifyFromTheTeethBesideTheSinuses)
{
    for (const std::uint64_t seed : {3U, 4U})
        ExpectSuggestedNearTruth(seed, {3, 4, 5});
    for (const std::uint64_t seed : {2U, 20U})
        ExpectSuggestedNearTruth(seed, {3});
}

// The veins from the N4 and N5 tips run down N4 together from where N5
// leaves it, on both halves alike. That may lie well off the straight line
// from the petiole point to the N4 tip, as N4 leaves N3 partway out (seeds
// 42 and 88, left out while 0.12 of the way off was the bound).
TEST(SuggestLandmarks, FindsWhereN5LeavesN4OnBothHalves)
{
    for (const std::uint64_t seed : {6U, 41U, 45U, 42U, 88U})
        ExpectSuggestedNearTruth(seed, {7, 8});
    // Neither basal lobe turns round a clear corner into the petiole sinus:
    // the N5 tips are left out, but still lead to where N5 leaves N4.
    for (const std::uint64_t seed : {51U, 67U, 93U}) {
        ExpectSuggestedNearTruth(seed, {7, 8});
        ExpectLeftOutOrWithin(seed, 200, {9, 31}, 2.0);
    }
}

// The small N4 tooth's bases mirror each other loosely: on this leaf the
// petiole side's lie apart by 0.48 of their distance from the tips, and the
// mirror check, asking for a third, left both out.
TEST(SuggestLandmarks, KeepsTheN4ToothBasesThatMirrorEachOtherAsLooselyAsSmallTeethDo)
{
    ExpectSuggestedNearTruth(4, {10, 30});
}

// An upper sinus whose bottom turns 40 to 50 degrees round still shows its
// deepest point; these bases were left out.
TEST(SuggestLandmarks, SuggestsTheUpperSinusBaseWhereItsBottomTurnsFortyDegreesOrMore)
{
    ExpectSuggestedNearTruth(111, {19, 21});
    ExpectSuggestedNearTruth(14, {21});
}

// The N4 tooth's apex-side base is its sharpest notch about as far from the
// tip as the petiole side's. The first notch was a bend of the lobe's flank
// short of it, 2.4 mm off on seed 45, or too near to pass, and none was
// suggested on seed 5. On a lopsided tooth it lies up to three times as far:
// none was suggested on seed 13. The N2 tooth's is found the same way: the
// first notch was 2.9 mm off on seed 182.
TEST(SuggestLandmarks, TakesTheSharpestNotchAboutAsFarAsThePetioleSidesForTheApexSideBase)
{
    for (const std::uint64_t seed : {5U, 13U, 45U})
        ExpectSuggestedNearTruth(seed, {12, 28});
    ExpectSuggestedNearTruth(182, {18});
}

// The N5 vein ends at the tooth where the basal lobe's margin turns into the
// petiole sinus.
TEST(SuggestLandmarks, TakesTheToothAtTheCornerIntoThePetioleSinusForTheN5Tip)
{
    for (const std::uint64_t seed : {1U, 20U})
        ExpectSuggestedNearTruth(seed, {9, 31});
}

// A petiole lying in an open sinus hides one side of the sinus's head: the
// head found lay 1.9 mm to the side of where the veins part, on the
// petiole's centre line, and P(1) 2.1 mm off.
TEST(SuggestLandmarks, PutsThePetiolePointOnThePetiolesCentreLineWhereItLiesInTheSinus)
{
    ExpectSuggestedNearTruth(3, {1});
}

// A petiole cut off at the margin can lie on over the blade, across a
// petiole sinus its lobes have closed: P(1) lay 15 mm short of the
// petiole's end on seed 97. On seed 8 the band that runs on from the head is
// the midrib, which must not be followed.
TEST(SuggestLandmarks, FollowsAPetioleOverTheBladeToItsEndWhereNoStalkWasLeft)
{
    for (const std::uint64_t seed : {8U, 97U})
        ExpectSuggestedNearTruth(seed, {1});
}

// On one half of these leaves a tooth further round than the N4 tip runs its
// vein about as strongly, and the halves' farthest-round teeth failed to
// mirror each other; the pair of candidates that mirror each other is taken.
TEST(SuggestLandmarks, TakesTheN4TipsThatMirrorEachOtherAmongTheStronglyVeinedTeeth)
{
    for (const std::uint64_t seed : {23U, 167U})
        ExpectSuggestedNearTruth(seed, {11, 29});
}

// On one half of these leaves (on both of the nearly entire one, 117) the
// deepest notch is the lower sinus and the next beyond it an N4 lobe's, so
// no likely pair showed; the pairs that mirror each other are taken.
TEST(SuggestLandmarks, TakesTheSinusesThatMirrorTheOtherHalfsWhereAHalfShowsNoLikelyPair)
{
    for (const std::uint64_t seed : {88U, 188U})
        ExpectSuggestedNearTruth(seed, {23, 27, 29});
    ExpectSuggestedNearTruth(117, {16, 17, 23, 24});
}

// A wrong axis would mislabel every landmark, so a leaf that mirrors itself
// poorly about every line gets none rather than all of them a lobe off: this
// one, sheared, agrees best about a wrong line, on 8 points but not on its
// N3 tips.
TEST(SuggestLandmarks, SuggestsNothingWhereThereIsNoLeafOrNoClearAxis)
{
    QImage paper(600, 400, QImage::Format_RGB32);
    paper.fill(qRgb(250, 250, 246));
    QImage speck = paper;
    speck.setPixel(300, 200, qRgb(0, 0, 0));
    QImage tiny(4, 4, QImage::Format_RGB32);
    tiny.fill(Qt::black);
    const QImage lopsided = ShearedLeaf(DrawSyntheticLeaf(238, 200), -0.29).first;
    for (const QImage* picture :
         std::initializer_list<const QImage*>{&paper, &speck, &tiny, &lopsided}) {
        const Landmarks suggested = SuggestLandmarks(RowsOf(*picture));
        for (int n = 1; n <= LandmarkCount; ++n)
            EXPECT_TRUE(suggested.IsPointMissing(n)) << "P(" << n << ")";
    }
}

TEST(MirroredHalves, SwapsEachLandmarkWithItsPartnerAndKeepsTheAxis)
{
    Landmarks points;
    for (int n = 1; n <= LandmarkCount; ++n) {
        points.PointX[n] = n;
        points.PointY[n] = 100 + n;
    }
    const Landmarks mirrored = MirroredHalves(points);
    const std::pair<int, int> partners[] = {{2, 6},   {3, 5},   {7, 8},   {9, 31},  {10, 30},
                                            {11, 29}, {12, 28}, {13, 27}, {14, 26}, {15, 25},
                                            {16, 24}, {17, 23}, {18, 22}, {19, 21}};
    for (const auto& [a, b] : partners) {
        EXPECT_EQ(mirrored.PointX[a], b);
        EXPECT_EQ(mirrored.PointY[b], 100 + a);
    }
    for (const int n : {1, 4, 20, 32})
        EXPECT_EQ(mirrored.PointX[n], n);
}

} // namespace
} // namespace kestra
