/*
 * Gives the rest of the game one place to move, push, pin and power the spider. Its parts are
 * found by node name on first use and kept as handles, and most calls quietly do nothing when a
 * part is absent. Position, rotation, forces and the joint belong to the physical body, while the
 * model and the fur are separate nodes that have to be placed by their own calls. During play,
 * Update restores energy, measures the speed and then passes it to the animators together with the
 * state of the web.
 */
#include "gameplay/Spider.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "gameplay/MouseClickTriggering.h"
#include "gameplay/SpiderService.h"
#include "shell/GameService.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Sounds.h"

namespace Wispmarsh {

namespace {

// The spider's voice: each of these stops the others before it starts.
constexpr const char* kVoiceSounds[] = {
    "AudioFall", "AudioScared1", "AudioScared2", "AudioScared3", "AudioEat1",    "AudioEat2",
    "AudioEat3", "AudioFlyout1", "AudioFlyout2", "AudioFlyout3", "AudioFlyout4",
};

}  // namespace

void Spider::Describe(Engine::TypeBuilder<Spider>& t) {
    t.Field("accessoryNode", &Spider::accessoryNode)
        .Field("animatorSpeedPerSpiderSpeed", &Spider::animatorSpeedPerSpiderSpeed)
        .Field("furOffset", &Spider::furOffset)
        .Field("remainingSwingEnergryAttribute", &Spider::remainingSwingEnergryAttribute);
    // These can be invoked through the type registry by their string, so renaming one breaks such
    // callers without a compile error.
    t.Operation("StopSpiderSounds", &Spider::StopSpiderSounds)
        .Operation("SetKinematic", &Spider::SetKinematic)
        .Operation("ResetKinematic", &Spider::ResetKinematic)
        .Operation("RemoveFixedJoint", &Spider::RemoveFixedJoint)
        .Operation("InitializeMaximumSwingEnergy", &Spider::InitializeMaximumSwingEnergy);
}

// Resolved afresh on each call, so do not keep the pointer across a change of spider. Null when
// there is no spider object or it carries no Spider component.
Spider* Spider::Current() {
    Engine::Node* object = SpiderService::SpiderObject();
    return object ? object->GetComponent<Spider>() : nullptr;
}

void Spider::Awake() {
    // Called for its side effect: a missing energy store is reported and created now instead of in
    // the middle of a run.
    EnergyStore();
    // Seeds the speed measurement, so that the first frame compares against the real starting
    // place.
    if (Engine::Node* body = GetSpiderPhysicalBody()) spiderLastPosition = body->WorldPosition();
}

// ---- lookups ---------------------------------------------------------------------------------

Engine::Node* Spider::Find(Engine::Handle<Engine::Node>& cache, Engine::Node* below, const char* name) {
    // A live cached handle ends the search at once. Failures are not cached, so an absent node is
    // searched for again on each call, which lets a part added later be found.
    if (Engine::Node* n = cache.Get()) return n;
    // A missing parent returns without a warning of its own; for the head and legs, the lookup of
    // the model has already reported it.
    if (!below) return nullptr;
    Engine::Node* found = Engine::FindNode(*below, name, false);
    if (found) {
        cache = found->GetHandle();
    } else if (!_missingReported[name]) {
        // The flag is kept per name, not per parent: a "b_webend" missing under both webs is
        // reported once.
        _missingReported[name] = true;
        Engine::Log::Warning(GetNode().Name() + ": no \"" + name + "\" below \"" + below->Name() + "\"");
    }
    return found;
}

Engine::Node* Spider::GetSpiderPhysicalBody() {
    return Find(_spiderPhysicalBody, &GetNode(), "SpiderPhysicalBody");
}

Engine::RigidBody* Spider::GetRigidBody() {
    if (Engine::RigidBody* b = _spiderRigidBody.Get()) return b;
    Engine::Node* body = GetSpiderPhysicalBody();
    Engine::RigidBody* rb = body ? body->GetComponent<Engine::RigidBody>() : nullptr;
    if (rb) _spiderRigidBody = rb->GetHandle<Engine::RigidBody>();
    return rb;
}

Engine::ConstantForce* Spider::Force() {
    if (Engine::ConstantForce* f = _constantForce.Get()) return f;
    Engine::Node* body = GetSpiderPhysicalBody();
    if (!body) return nullptr;
    Engine::ConstantForce* f = body->GetComponent<Engine::ConstantForce>();
    if (!f) f = body->AddComponent<Engine::ConstantForce>();  // a body without one cannot be pushed
    _constantForce = f->GetHandle<Engine::ConstantForce>();
    return f;
}

Engine::Node* Spider::Model() {
    return Find(_spiderModel, &GetNode(), "SpiderModel");
}
Engine::Node* Spider::Fur() {
    return Find(_spiderFur, &GetNode(), "SpiderFur");
}

Engine::Animator* Spider::HeadAnimator() {
    if (Engine::Animator* a = _spiderHeadAnimator.Get()) return a;
    Engine::Node* head = Find(_spiderHead, Model(), "SpiderHead");
    Engine::Animator* a = head ? head->GetComponent<Engine::Animator>() : nullptr;
    if (a) _spiderHeadAnimator = a->GetHandle<Engine::Animator>();
    return a;
}

Engine::Animator* Spider::LegsAnimator() {
    if (Engine::Animator* a = _spiderLegsAnimator.Get()) return a;
    Engine::Node* legs = Find(_spiderLegs, Model(), "SpiderLegs");
    Engine::Animator* a = legs ? legs->GetComponent<Engine::Animator>() : nullptr;
    if (a) _spiderLegsAnimator = a->GetHandle<Engine::Animator>();
    return a;
}

Spider::Line& Spider::WebLine(Line& line, const char* webName) {
    // Called to fill line.web; WebStart and WebEnd then read that handle, which is empty when the
    // web node is absent.
    Find(line.web, &GetNode(), webName);
    return line;
}

Engine::Node* Spider::WebStart(Line& line, const char* webName) {
    // Both webs use the same two bone names, so the search has to start at the web's own node and
    // not at the spider.
    return Find(line.start, WebLine(line, webName).web.Get(), "b_webstart");
}

Engine::Node* Spider::WebEnd(Line& line, const char* webName) {
    return Find(line.end, WebLine(line, webName).web.Get(), "b_webend");
}

// ---- energy ----------------------------------------------------------------------------------

ValueAttributeUtil& Spider::EnergyStore() {
    // Tries the configured handle, then a store on this node, then adds a new one. That is why it
    // can return a reference and its callers need no null check.
    if (ValueAttributeUtil* store = remainingSwingEnergryAttribute.Get()) return *store;
    ValueAttributeUtil* store = GetNode().GetComponent<ValueAttributeUtil>();
    if (!store) {
        Engine::Log::Warning(GetNode().Name() + ": no energy store set; using a fresh one");
        store = GetNode().AddComponent<ValueAttributeUtil>();
    }
    remainingSwingEnergryAttribute = store->GetHandle<ValueAttributeUtil>();
    return *store;
}

void Spider::InitializeMaximumSwingEnergy() {
    // Changes only the limit. A current value above the new maximum is cut down by the next Update
    // during play.
    EnergyStore().maximumValue = SpiderService::SpiderStatsModel()->maximumEnergy;
}

void Spider::SetRemainingSwingEnergy(float swingEnergy) {
    EnergyStore().SetAttributeVaule(swingEnergy);
}
float Spider::GetRemainingSwingEnergy() {
    return EnergyStore().GetCurrentValue();
}
void Spider::IncreaseSwingEnergy(float energy) {
    EnergyStore().IncreaseAttributeByValue(energy);
}
void Spider::DecreaseSwingEnergy(float energy) {
    EnergyStore().DecreaseAttributeByValue(energy);
}

// ---- body ------------------------------------------------------------------------------------

void Spider::SetPosition(const glm::vec3& position) {
    Engine::Node* body = GetSpiderPhysicalBody();
    if (!body) return;
    body->SetWorldPosition(position);
    // A simulated body is told as well as the node, so that the two agree on where the spider is.
    if (Engine::RigidBody* rb = GetRigidBody(); rb && rb->IsSimulated()) rb->SetPosition(position);
    // Keeps a teleport out of the speed: without this, the next frame would count the whole jump
    // as movement.
    spiderLastPosition = position;
}

glm::vec3 Spider::GetPosition() {
    Engine::Node* body = GetSpiderPhysicalBody();
    return body ? body->WorldPosition() : GetNode().WorldPosition();
}

void Spider::SetRotation(const glm::quat& rotation) {
    Engine::Node* body = GetSpiderPhysicalBody();
    if (!body) return;
    body->SetWorldRotation(rotation);
    if (Engine::RigidBody* rb = GetRigidBody(); rb && rb->IsSimulated()) rb->SetRotation(rotation);
}

glm::quat Spider::GetRotation() {
    Engine::Node* body = GetSpiderPhysicalBody();
    // Without a body this is the identity rotation, so Rotate and PositionSpiderModel still have a
    // valid value to work with.
    return body ? body->WorldRotation() : glm::quat(1, 0, 0, 0);
}

void Spider::Rotate(const glm::vec3& eulerDegrees) {
    // The new turn is multiplied on the right, so it is about the body's own axes and not the
    // world's.
    SetRotation(GetRotation() * glm::quat(glm::radians(eulerDegrees)));
}

void Spider::ConnectRigidbodyToFixedJoint(Engine::RigidBody& rigidBody) {
    // Joint is set only while the spider is pinned. A second call is therefore ignored, and
    // changing anchors needs RemoveFixedJoint first.
    if (Joint.Get()) return;
    Engine::Node* body = GetSpiderPhysicalBody();
    if (!body) return;
    // One joint for the spider's whole life, switched on per swing: adding and destroying a
    // component on every swing would allocate during the run.
    Engine::FixedJoint* joint = _webJoint.Get();
    if (!joint) {
        joint = body->AddComponent<Engine::FixedJoint>();
        _webJoint = joint->GetHandle<Engine::FixedJoint>();
    }
    // The partner is set before the joint is switched on, so it never becomes active while still
    // tied to the anchor of an earlier swing.
    joint->connectedBody = rigidBody.GetHandle<Engine::RigidBody>();
    joint->enabled = true;
    Joint = _webJoint;
}

void Spider::RemoveFixedJoint() {
    Engine::FixedJoint* joint = Joint.Get();
    // Cleared before the null check, so a handle whose joint has been destroyed is dropped too and
    // the next connect is not blocked.
    Joint = nullptr;
    if (!joint) return;
    // Only switched off, because _webJoint keeps the same component for the next swing.
    joint->enabled = false;
    joint->connectedBody = {};
}

void Spider::SetAbsoluteForce(const glm::vec3& force) {
    // The force is stored on the component and goes on pushing until another call replaces it; it
    // is not a single impulse. The relative force is a separate value and stays as it was.
    if (Engine::ConstantForce* f = Force()) f->force = force;
}

void Spider::SetRelativeForce(const glm::vec3& force) {
    if (Engine::ConstantForce* f = Force()) f->relativeForce = force;
}

glm::vec3 Spider::GetAbsoluteForce() {
    Engine::ConstantForce* f = Force();
    return f ? f->force : glm::vec3(0.0f);
}

glm::vec3 Spider::GetRelativeForce() {
    Engine::ConstantForce* f = Force();
    return f ? f->relativeForce : glm::vec3(0.0f);
}

void Spider::SetKinematic() {
    if (Engine::RigidBody* rb = GetRigidBody()) rb->isKinematic = true;
}

void Spider::ResetKinematic() {
    Engine::RigidBody* rb = GetRigidBody();
    if (!rb) return;
    rb->isKinematic = false;
    // Both velocities are zeroed so that the spider starts from rest and does not resume an old
    // motion.
    rb->SetVelocity(glm::vec3(0.0f));
    rb->SetAngularVelocity(glm::vec3(0.0f));
}

// ---- web lines -------------------------------------------------------------------------------

void Spider::SetWebEndPosition(const glm::vec3& p) {
    if (Engine::Node* end = WebEnd(_web1, "web")) end->SetWorldPosition(p);
}
void Spider::SetWebEndLocalPosition(const glm::vec3& p) {
    if (Engine::Node* end = WebEnd(_web1, "web")) end->SetLocalPosition(p);
}
void Spider::AddVectorToWebEndPosition(const glm::vec3& v) {
    if (Engine::Node* end = WebEnd(_web1, "web")) end->SetWorldPosition(end->WorldPosition() + v);
}
glm::vec3 Spider::GetWebEndPosition() {
    Engine::Node* end = WebEnd(_web1, "web");
    // Start and end share this fallback, so with both bones missing the web has length 0 instead
    // of reaching to some unrelated point.
    return end ? end->WorldPosition() : GetPosition();
}
glm::vec3 Spider::GetWebStartPosition() {
    Engine::Node* start = WebStart(_web1, "web");
    return start ? start->WorldPosition() : GetPosition();
}
void Spider::ResetWebEndPositionToWebStartPosition() {
    // Both points are in world space, so the line collapses to zero length wherever the spider is.
    SetWebEndPosition(GetWebStartPosition());
}

// The second line mirrors the first but has its own node cache, so a change to the handling of one
// line usually belongs in both.
void Spider::SetWeb2EndPosition(const glm::vec3& p) {
    if (Engine::Node* end = WebEnd(_web2, "web2")) end->SetWorldPosition(p);
}
void Spider::SetWeb2EndLocalPosition(const glm::vec3& p) {
    if (Engine::Node* end = WebEnd(_web2, "web2")) end->SetLocalPosition(p);
}
void Spider::AddVectorToWeb2EndPosition(const glm::vec3& v) {
    if (Engine::Node* end = WebEnd(_web2, "web2")) end->SetWorldPosition(end->WorldPosition() + v);
}
glm::vec3 Spider::GetWeb2EndPosition() {
    Engine::Node* end = WebEnd(_web2, "web2");
    return end ? end->WorldPosition() : GetPosition();
}
glm::vec3 Spider::GetWeb2StartPosition() {
    Engine::Node* start = WebStart(_web2, "web2");
    return start ? start->WorldPosition() : GetPosition();
}
void Spider::ResetWeb2EndPositionToWeb2StartPosition() {
    SetWeb2EndPosition(GetWeb2StartPosition());
}

// ---- model and fur ---------------------------------------------------------------------------

void Spider::PositionSpiderModel(const glm::vec3& position) {
    Engine::Node* model = Model();
    if (!model) return;
    model->SetWorldPosition(position);
    // The caller chooses the position, but the rotation is copied from the physical body.
    model->SetWorldRotation(GetRotation());
}

void Spider::PositionFurCoordinate() {
    Engine::Node* fur = Fur();
    // The head handle is filled by HeadAnimator; until then the whole model is searched. The bone
    // found first stays cached either way.
    Engine::Node* bone = Find(_spiderBBody, _spiderHead.Get() ? _spiderHead.Get() : Model(), "b_body");
    if (!fur || !bone) return;
    fur->SetWorldPosition(bone->WorldPosition() + glm::vec3(0.0f, 0.0f, furOffset));
    // Flat to the screen, rolling with the body.
    float roll = glm::eulerAngles(bone->WorldRotation()).z;
    // eulerAngles returns radians and the quaternion constructor takes radians, so no conversion
    // belongs here.
    fur->SetWorldRotation(glm::quat(glm::vec3(0.0f, 0.0f, roll)));
}

// ---- sounds ----------------------------------------------------------------------------------

Engine::Node* Spider::GetSoundEffect(const std::string& name) {
    auto it = _soundEffects.find(name);
    // Unlike Find, this remembers a miss as an empty handle: a spider without some sound pays for
    // one search, and a sound node added later is not noticed.
    if (it != _soundEffects.end()) return it->second.Get();
    Engine::Node* body = GetSpiderPhysicalBody();
    Engine::Node* found = body ? Engine::FindNode(*body, name, false) : nullptr;
    _soundEffects[name] = found ? found->GetHandle() : Engine::Handle<Engine::Node>();
    return found;
}

void Spider::PlaySound(const std::string& name) {
    Engine::Node* body = GetSpiderPhysicalBody();
    // The lookup serves as a check that the sound exists below this body; the service itself is
    // given the body and the name.
    if (body && GetSoundEffect(name)) Services::Get<Sounds>().PlayObjectSound(*body, name);
}

void Spider::StopSound(const std::string& name) {
    Engine::Node* body = GetSpiderPhysicalBody();
    if (body && GetSoundEffect(name)) Services::Get<Sounds>().StopObjectSound(*body, name);
}

void Spider::StopSpiderSounds() {
    for (const char* name : kVoiceSounds) StopSound(name);
}

// ---- frame -----------------------------------------------------------------------------------

void Spider::Update() {
    // Outside play nothing is refreshed: energy, speed and the animator values stay as they were.
    if (!GameService::GameDataModel()->playMode) return;
    float dt = Engine::Time::DeltaTime();

    // Restoration is only capped above: a store below its minimum climbs back on its own.
    const SpiderStatsModel& stats = *SpiderService::SpiderStatsModel();
    // The rates count per 100 seconds: a total of 200 restores 2 units a second, or 0.04 in a
    // frame of 0.02 s.
    float restored = dt / 100.0f * (stats.restorationRate + SpiderService::GetExtraRestoration());
    ValueAttributeUtil& energy = EnergyStore();
    energy.currentValue = std::min(energy.currentValue + restored, energy.maximumValue);

    // Must run before UpdateAnimators, which reads the speed set here.
    CalculateSpiderSpeed(dt);
    UpdateAnimators();
}

void Spider::CalculateSpiderSpeed(float deltaTime) {
    glm::vec3 position = GetPosition();
    // A frozen frame (time scale 0) keeps the last speed instead of dividing by zero.
    if (deltaTime > 0) spiderMovementSpeed = glm::distance(position, spiderLastPosition) / deltaTime * 0.02f;
    spiderLastPosition = position;
}

void Spider::UpdateAnimators() {
    MouseClickTriggering* web = MouseClickTriggering::GetInstance();
    // With no web object the spider counts as falling and the other three flags are false. Swing
    // covers only the powered part, so a spider still hanging on after it has both Fall and Swing
    // off.
    bool fall = !web || !web->WebConnected();
    bool swing = web && web->SpiderIsSwinging();
    bool shoot = web && web->ShootingWeb();
    bool scoop = web && web->ScoopingFly();
    for (Engine::Animator* animator : {HeadAnimator(), LegsAnimator()}) {
        if (!animator) continue;
        animator->SetBool("Fall", fall);
        animator->SetBool("Swing", swing);
        animator->SetBool("Shoot", shoot);
        animator->SetBool("Scoop", scoop);
        animator->SetFloat("Speed", spiderMovementSpeed);
        // The speed also scales playback, so at speed 0 the animations stand still, whatever the
        // flags say.
        animator->SetSpeed(animatorSpeedPerSpiderSpeed * spiderMovementSpeed);
    }
    // Shown just for the powered part of a swing; a spider without fur or particles is skipped.
    if (Engine::Node* particles = Find(_furBoostParticles, Fur(), "Particles")) particles->SetShown(swing);
}

}  // namespace Wispmarsh
